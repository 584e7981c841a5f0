// The fn shortcut: an event tap at the HID level, served on the main run
// loop, that calls its channel once for each tap of the fn (globe) key alone
// and keeps that tap from other applications. Main thread only: its state
// takes no lock, so every function here does nothing (start answers false)
// on any other thread.
#pragma once

#include "apps/desktop/native/pressport/receiver_listener.h"
#include "platform/event_tap/event_tap.h"

namespace korvo::pressport {

// The tap's event mask: key down, key up, flags changed and system-defined.
inline constexpr std::uint64_t kFnEventMask = 0x5C00;
// The flags-changed bit of a held fn key, and the globe key's key code.
inline constexpr std::uint64_t kSecondaryFnFlag = 0x800000;
inline constexpr std::uint16_t kGlobeKeyCode = 179;

// True at once when it runs already (the first channel stays; makeChannel is
// not called). False without a channel or when the system refuses the tap.
bool startFnShortcut(const PressChannelFactory& makeChannel);
void stopFnShortcut();
// Turns the main run loop in its default mode for a millisecond, so that the
// tap is served while the caller keeps the thread busy.
void processFnEvents();
bool isFnShortcutActive();

// The tap's callback (fnEventTapCallback): what it does with each event.
platform::TapVerdict fnEventTapCallback(platform::EventType type, const platform::Event& event);

}  // namespace korvo::pressport
