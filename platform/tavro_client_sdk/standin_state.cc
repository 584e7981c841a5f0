#include "platform/tavro_client_sdk/standin_state.h"

#include <map>
#include <mutex>

namespace korvo::platform::tavro_sdk_state {
namespace {

constexpr const char* kStandInVersion = "tavro client stand-in 1.0 (no media)";

struct State {
  std::mutex mutex;
  // std::less<> makes these maps transparent, so lookup can find a string_view key without
  // building a std::string.
  std::map<std::string, std::int32_t, std::less<>> statuses;
  std::map<std::string, std::int64_t, std::less<>> results64;
  std::optional<std::string> version = kStandInVersion;
  bool createFails = false;
  bool dataMsgEcho = false;
  bool recording = true;
  ListenerEvent eventDuringDestroy;
  std::vector<RecordedCall> calls;
  std::shared_ptr<StandInEngine> liveEngine;
};

// Never destroyed: engine threads may still ask while the process exits.
State& state() {
  static auto* instance = new State;
  return *instance;
}

template <class Value>
Value lookup(const std::map<std::string, Value, std::less<>>& table, std::string_view key) {
  const auto found = table.find(key);
  // An operation never armed answers a value-initialized Value, so status and result64 both give
  // 0.
  return found == table.end() ? Value{} : found->second;
}

}  // namespace

void reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.statuses.clear();
  s.results64.clear();
  s.version = kStandInVersion;
  s.createFails = false;
  s.dataMsgEcho = false;
  s.recording = true;
  // liveEngine is not cleared here, so an engine still claimed stays claimed across reset.
  s.eventDuringDestroy = nullptr;
  s.calls.clear();
}

void setStatus(std::string_view operation, std::int32_t status) {
  std::lock_guard lock(state().mutex);
  state().statuses.insert_or_assign(std::string(operation), status);
}

std::int32_t status(std::string_view operation) {
  std::lock_guard lock(state().mutex);
  return lookup(state().statuses, operation);
}

void setResult64(std::string_view operation, std::int64_t value) {
  std::lock_guard lock(state().mutex);
  state().results64.insert_or_assign(std::string(operation), value);
}

std::int64_t result64(std::string_view operation) {
  std::lock_guard lock(state().mutex);
  return lookup(state().results64, operation);
}

void setVersion(std::optional<std::string> version) {
  std::lock_guard lock(state().mutex);
  state().version = std::move(version);
}

const char* version() {
  std::lock_guard lock(state().mutex);
  // The pointer refers into the stored string and stays valid only until setVersion or reset
  // replaces it; nullptr when the version was set to none.
  return state().version ? state().version->c_str() : nullptr;
}

void setCreateFails(bool fails) {
  std::lock_guard lock(state().mutex);
  state().createFails = fails;
}

bool createFails() {
  std::lock_guard lock(state().mutex);
  return state().createFails;
}

void setDataMsgEcho(bool echo) {
  std::lock_guard lock(state().mutex);
  state().dataMsgEcho = echo;
}

bool dataMsgEcho() {
  std::lock_guard lock(state().mutex);
  return state().dataMsgEcho;
}

void setEventDuringDestroy(ListenerEvent event) {
  std::lock_guard lock(state().mutex);
  state().eventDuringDestroy = std::move(event);
}

ListenerEvent eventDuringDestroy() {
  std::lock_guard lock(state().mutex);
  return state().eventDuringDestroy;
}

void setRecording(bool on) {
  std::lock_guard lock(state().mutex);
  state().recording = on;
}

bool recording() {
  std::lock_guard lock(state().mutex);
  return state().recording;
}

void record(RecordedCall call) {
  std::lock_guard lock(state().mutex);
  // While recording is off, calls are discarded, so turning it back on does not bring them back.
  if (state().recording) state().calls.push_back(std::move(call));
}

std::vector<RecordedCall> calls() {
  std::lock_guard lock(state().mutex);
  // Returns a copy, so the caller can inspect it while engines keep recording.
  return state().calls;
}

std::shared_ptr<StandInEngine> liveEngine() {
  std::lock_guard lock(state().mutex);
  return state().liveEngine;
}

bool claimLiveEngine(std::shared_ptr<StandInEngine> engine) {
  std::lock_guard lock(state().mutex);
  // Only one engine may be live: a second claim fails and the passed engine is not stored.
  if (state().liveEngine) return false;
  state().liveEngine = std::move(engine);
  return true;
}

std::shared_ptr<StandInEngine> releaseLiveEngine() {
  std::lock_guard lock(state().mutex);
  // Moving out leaves the slot empty, so the next claimLiveEngine succeeds; gives null when no
  // engine was claimed.
  return std::move(state().liveEngine);
}

}  // namespace korvo::platform::tavro_sdk_state
