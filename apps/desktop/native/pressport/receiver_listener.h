// The receiver listener: a thread of its own opens the receivers exclusively
// through the HID manager and runs a run loop that turns each press of the
// button into one call of the channel. One listener per process. The
// functions below are called from script threads; the HID callbacks run on
// the listener thread ("korvo.loop.dji-mic-hid").
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "apps/desktop/native/pressport/press_channel.h"

namespace korvo::pressport {

// How long start waits for the thread to decide, and a stop for it to end.
inline constexpr std::chrono::seconds kListenerWait{2};

// Makes the button channel, or nothing (no callback given, or not a function).
using PressChannelFactory = std::function<std::unique_ptr<PressChannel>()>;

// True when the listener runs with at least one receiver attached. A running
// listener keeps its channel and makeChannel is not called. Otherwise false,
// with nothing left behind: without Input Monitoring access, without a
// channel, when the receivers cannot be opened exclusively, when none is
// attached, when the system has no thread or no descriptors for the
// listener, or when the thread does not decide within kListenerWait.
bool startReceiverListener(const PressChannelFactory& makeChannel);
// Stops the listener and releases its channel; harmless when stopped.
void stopReceiverListener();
bool isReceiverListenerActive();
// Whether a receiver is attached now, with a manager of its own (never
// seized), whatever the listener does.
bool hasConnectedPressport();

}  // namespace korvo::pressport
