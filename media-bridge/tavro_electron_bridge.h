// The script class TavroElectronBridge: one instance owns at most one engine,
// its event handler (the engine's listener) and two frame observers. Every
// method, the construction and both teardown paths (collection, and the
// environment's teardown) run on the script thread.
#pragma once

#include <napi.h>

#include <cstdint>
#include <memory>

#include "media-bridge/node_tavro_event_handler.h"
#include "media-bridge/node_tavro_frame_observers.h"
#include "platform/tavro_client_sdk/tavro_client_engine.h"

namespace tavro::electron {

class TavroElectronBridge : public Napi::ObjectWrap<TavroElectronBridge> {
 public:
  // Defines the class with its 45 methods and sets it on `exports`.
  static Napi::Object Init(Napi::Env env, Napi::Object exports);

  explicit TavroElectronBridge(const Napi::CallbackInfo& info);
  ~TavroElectronBridge() override;

 private:
  static void OnEnvCleanup(void* arg);
  // Releases the registrations, then destroys the engine; once.
  void Shutdown();

  Napi::Value CreateEngine(const Napi::CallbackInfo& info);
  Napi::Value Destroy(const Napi::CallbackInfo& info);
  Napi::Value GetVersion(const Napi::CallbackInfo& info);
  Napi::Value Connect(const Napi::CallbackInfo& info);
  Napi::Value Disconnect(const Napi::CallbackInfo& info);
  Napi::Value SendDataMsg(const Napi::CallbackInfo& info);
  Napi::Value EnableSendMediaStream(const Napi::CallbackInfo& info);
  Napi::Value SetAudioFrameObserver(const Napi::CallbackInfo& info);
  Napi::Value SetVideoFrameObserver(const Napi::CallbackInfo& info);
  Napi::Value OnEvent(const Napi::CallbackInfo& info);
  Napi::Value UnEvent(const Napi::CallbackInfo& info);
  // The engine methods whose operations this build does not drive yet.
  Napi::Value EngineOperationPending(const Napi::CallbackInfo& info);

  TavroClientEngine* engine = nullptr;
  std::unique_ptr<NodeTavroEventHandler> eventHandler;
  std::unique_ptr<NodeTavroAudioFrameObserver> audioFrameObserver;
  std::unique_ptr<NodeTavroVideoFrameObserver> videoFrameObserver;
  napi_env env = nullptr;
  bool cleanupHookAdded = false;
  bool envGone = false;
  bool shutDown = false;
};

}  // namespace tavro::electron
