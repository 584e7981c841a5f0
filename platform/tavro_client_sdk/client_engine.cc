// The real-time SDK stand-in's entry points: the engine statics, and the
// constructors and destructors the framework gives its interfaces.
#include <system_error>

#include "platform/tavro_client_sdk/standin_engine.h"
#include "platform/tavro_client_sdk/record_reading.h"
#include "platform/tavro_client_sdk/standin_state.h"
#include "platform/tavro_client_sdk/tavro_client_engine.h"

namespace tavro {

using korvo::platform::RecordedCall;
using korvo::platform::StandInEngine;
namespace state = korvo::platform::tavro_sdk_state;

TavroEngineEventListener::TavroEngineEventListener() = default;
TavroEngineEventListener::~TavroEngineEventListener() = default;
TavroAudioFrameObserver::TavroAudioFrameObserver() = default;
TavroAudioFrameObserver::~TavroAudioFrameObserver() = default;
TavroVideoFrameObserver::TavroVideoFrameObserver() = default;
TavroVideoFrameObserver::~TavroVideoFrameObserver() = default;
TavroClientEngine::~TavroClientEngine() = default;

TavroClientEngine* TavroClientEngine::createEngine(const TavroCreateConfig& config,
                                                   TavroEngineEventListener* listener) {
  // Recorded before any check, so a refused create still shows its arguments; workDir and extras
  // are copied text or NullPointer, and the listener is noted as its address.
  state::record(RecordedCall{"createEngine",
                             {{"workDir", korvo::platform::readText(config.workDir)},
                              {"enableDumpAudio", config.enableDumpAudio},
                              {"extras", korvo::platform::readText(config.extras)},
                              {"listener", korvo::platform::pointerValue(listener)}}});
  // Without a listener, or when the state is set to fail creation, nothing is built and null is
  // returned.
  if (listener == nullptr || state::createFails()) return nullptr;
  std::shared_ptr<StandInEngine> engine;
  try {
    engine = std::make_shared<StandInEngine>(listener);
  } catch (const std::system_error&) {
    // No engine without its event and media threads; a later call tries again.
    return nullptr;
  }
  // Only the plain pointer leaves here; the local shared owner ends on return, so the engine lives
  // on through what the live-engine claim holds, and a refused claim gives null.
  if (!state::claimLiveEngine(engine)) return nullptr;
  return engine.get();
}

std::int32_t TavroClientEngine::destroy() {
  state::record(RecordedCall{"destroy", {}});
  // Shuts down the released live engine, if there is one, passing the event the state wants
  // delivered during destroy; the status comes from the state whether or not an engine existed.
  if (const auto engine = state::releaseLiveEngine()) engine->shutDown(state::eventDuringDestroy());
  return state::status("destroy");
}

const char* TavroClientEngine::getVersion() { return state::version(); }

}  // namespace tavro
