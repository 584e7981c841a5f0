// Test-only control of the real-time SDK stand-in, for unit tests and the test
// control addon, never production code: arm what the engine answers, read
// the calls it received, and have it call its listener and observers from its
// own threads. Any thread, except the fire functions (never from a listener
// or observer callback).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tavro_client_sdk/recorded_call.h"
#include "platform/tavro_client_sdk/tavro_event_listener.h"
#include "platform/tavro_client_sdk/tavro_frame_observers.h"

namespace korvo::platform::testing {

using TavroListenerCall = std::function<void(tavro::TavroEngineEventListener&)>;

// Statuses 0, the stand-in's version text, no failure or echo, no event armed
// for destroy, an empty call log that records. A live engine stays.
void resetTavroSdk();

// What an operation (by its name, "connect", "destroy", ...) answers.
void setTavroStatus(std::string_view operation, std::int32_t status);
void setTavroResult64(std::string_view operation, std::int64_t value);
// Null makes getVersion answer null.
void setTavroVersion(std::optional<std::string> version);
void setTavroCreateFails(bool fails);
void setTavroDataMsgEcho(bool echo);
void setTavroEventDuringDestroy(TavroListenerCall event);

// Off: the engine notes no call, nor reads what it would note (benchmarks).
void setTavroRecording(bool on);
// Every call since the last reset, in order (createEngine and destroy too).
std::vector<RecordedCall> tavroCalls();
bool tavroEngineLives();

// Each returns once the callbacks it made have returned, never waiting for
// what the callee does with them; false without a live engine.
// `event` on the engine's event thread.
bool fireTavroEvent(const TavroListenerCall& event);
// `body(thread)` on `threads` fresh threads at once.
bool fireTavroEventsOnThreads(
    int threads, const std::function<void(int thread, tavro::TavroEngineEventListener&)>& body);
// On the engine's media thread, to the observer set; false also without one.
bool fireTavroAudioFrame(const std::function<void(tavro::TavroAudioFrameObserver&)>& frame);
// The video observer's answer; nothing without an engine or an observer.
std::optional<bool> fireTavroVideoFrame(
    const std::function<bool(tavro::TavroVideoFrameObserver&)>& frame);

// Data messages from a thread of the engine's own, until stopped or the
// engine ends. False without a live engine or while one runs.
bool startTavroEventPump();
void stopTavroEventPump();

struct TavroObserverState {
  bool audioSet = false;
  bool audioEnabled = false;
  bool videoSet = false;
  bool videoEnabled = false;
};
TavroObserverState tavroObserverState();

}  // namespace korvo::platform::testing
