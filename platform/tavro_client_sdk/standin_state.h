// Inside the real-time SDK stand-in: what its testing side arms (statuses,
// results, the version text, failures, loopbacks), the log of the calls the
// engine received, and the one live engine. Only platform/tavro_client_sdk
// and its testing side include it; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tavro_client_sdk/recorded_call.h"
#include "platform/tavro_client_sdk/tavro_event_listener.h"

namespace korvo::platform {

class StandInEngine;

namespace tavro_sdk_state {

using ListenerEvent = std::function<void(tavro::TavroEngineEventListener&)>;

// Everything below back to its start: statuses 0, the stand-in's version
// text, no failure, no loopback beyond the natural ones, an empty log that
// records.
void reset();

// What an operation answers (int32 statuses, and the int64 results of the two
// audio-file read-outs); 0 unless set.
void setStatus(std::string_view operation, std::int32_t status);
std::int32_t status(std::string_view operation);
void setResult64(std::string_view operation, std::int64_t value);
std::int64_t result64(std::string_view operation);

// Null makes getVersion answer null. The text stays valid until the next
// setVersion or reset.
void setVersion(std::optional<std::string> version);
const char* version();

void setCreateFails(bool fails);
bool createFails();
// A sent data message comes back as onDataMsg.
void setDataMsgEcho(bool echo);
bool dataMsgEcho();
// Run by destroy on the event thread before the engine stops.
void setEventDuringDestroy(ListenerEvent event);
ListenerEvent eventDuringDestroy();

// While off, the engine notes no call and reads nothing to note one (for
// benchmarks, which must not time the log); on after reset.
void setRecording(bool on);
bool recording();
void record(RecordedCall call);
std::vector<RecordedCall> calls();

// The engine createEngine made and destroy has not ended yet.
std::shared_ptr<StandInEngine> liveEngine();
// False when an engine already lives.
bool claimLiveEngine(std::shared_ptr<StandInEngine> engine);
std::shared_ptr<StandInEngine> releaseLiveEngine();

}  // namespace tavro_sdk_state
}  // namespace korvo::platform
