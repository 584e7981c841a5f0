#include "platform/tavro_client_sdk/testing/tavro_sdk_testing.h"

#include "platform/tavro_client_sdk/standin_engine.h"
#include "platform/tavro_client_sdk/standin_state.h"

namespace korvo::platform::testing {

namespace state = tavro_sdk_state;

void resetTavroSdk() { state::reset(); }

void setTavroStatus(std::string_view operation, std::int32_t status) {
  state::setStatus(operation, status);
}

void setTavroResult64(std::string_view operation, std::int64_t value) {
  state::setResult64(operation, value);
}

void setTavroVersion(std::optional<std::string> version) { state::setVersion(std::move(version)); }

void setTavroCreateFails(bool fails) { state::setCreateFails(fails); }

void setTavroDataMsgEcho(bool echo) { state::setDataMsgEcho(echo); }

void setTavroEventDuringDestroy(TavroListenerCall event) {
  state::setEventDuringDestroy(std::move(event));
}

void setTavroRecording(bool on) { state::setRecording(on); }

std::vector<RecordedCall> tavroCalls() { return state::calls(); }

bool tavroEngineLives() { return state::liveEngine() != nullptr; }

bool fireTavroEvent(const TavroListenerCall& event) {
  const auto engine = state::liveEngine();
  return engine && engine->fireEvent(event);
}

bool fireTavroEventsOnThreads(
    int threads, const std::function<void(int thread, tavro::TavroEngineEventListener&)>& body) {
  const auto engine = state::liveEngine();
  return engine && engine->fireOnThreads(threads, body);
}

bool fireTavroAudioFrame(const std::function<void(tavro::TavroAudioFrameObserver&)>& frame) {
  const auto engine = state::liveEngine();
  return engine && engine->fireAudioFrame(frame);
}

std::optional<bool> fireTavroVideoFrame(
    const std::function<bool(tavro::TavroVideoFrameObserver&)>& frame) {
  const auto engine = state::liveEngine();
  // nullopt stands for a missing engine here, kept distinct from a false answer by the observer.
  if (!engine) return std::nullopt;
  return engine->fireVideoFrame(frame);
}

bool startTavroEventPump() {
  const auto engine = state::liveEngine();
  return engine && engine->startPump();
}

void stopTavroEventPump() {
  // With no live engine there is no pump to stop, so the call does nothing.
  if (const auto engine = state::liveEngine()) engine->stopPump();
}

TavroObserverState tavroObserverState() {
  const auto engine = state::liveEngine();
  if (!engine) return {};
  const auto observers = engine->observerState();
  // Copies the engine's four flags field by field into the testing struct. Without an engine, all
  // four stay false from the struct's defaults.
  return {observers.audioSet, observers.audioEnabled, observers.videoSet, observers.videoEnabled};
}

}  // namespace korvo::platform::testing
