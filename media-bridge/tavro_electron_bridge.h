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

// Napi::ObjectWrap ties each instance to one script object, so the destructor runs when that
// object is collected. The environment's teardown reaches the instance only through the static
// OnEnvCleanup, and Shutdown doing its work once keeps the two paths from destroying the engine
// twice.
class TavroElectronBridge : public Napi::ObjectWrap<TavroElectronBridge> {
 public:
  // Defines the class with its 45 methods and sets it on `exports`.
  static Napi::Object Init(Napi::Env env, Napi::Object exports);

  // node-addon-api calls this when script runs `new` on the class that Init sets on `exports`; the
  // CallbackInfo carries the constructor's arguments.
  explicit TavroElectronBridge(const Napi::CallbackInfo& info);
  // Overrides ObjectWrap's virtual destructor, so deleting through the base still reaches this
  // class's teardown.
  ~TavroElectronBridge() override;

 private:
  // Static, taking an untyped pointer, which is the callback shape napi_add_env_cleanup_hook
  // takes; the instance can only reach it through `arg`.
  static void OnEnvCleanup(void* arg);
  // Releases the registrations, then destroys the engine; once.
  void Shutdown();

  Napi::Value CreateEngine(const Napi::CallbackInfo& info);
  Napi::Value Destroy(const Napi::CallbackInfo& info);
  Napi::Value GetVersion(const Napi::CallbackInfo& info);
  Napi::Value Connect(const Napi::CallbackInfo& info);
  Napi::Value Disconnect(const Napi::CallbackInfo& info);
  Napi::Value StartAudioCapture(const Napi::CallbackInfo& info);
  Napi::Value StopAudioCapture(const Napi::CallbackInfo& info);
  Napi::Value MuteAudioCapture(const Napi::CallbackInfo& info);
  Napi::Value StartAudioPlayer(const Napi::CallbackInfo& info);
  Napi::Value StopAudioPlayer(const Napi::CallbackInfo& info);
  Napi::Value PauseAudioPlayer(const Napi::CallbackInfo& info);
  Napi::Value ResumeAudioPlayer(const Napi::CallbackInfo& info);
  Napi::Value InterruptAudioPlayer(const Napi::CallbackInfo& info);
  Napi::Value SetAudioEncoderConfig(const Napi::CallbackInfo& info);
  Napi::Value SetAudioDecoderConfig(const Napi::CallbackInfo& info);
  Napi::Value SendDataMsg(const Napi::CallbackInfo& info);
  Napi::Value EnableSendMediaStream(const Napi::CallbackInfo& info);
  Napi::Value StartVideoCapture(const Napi::CallbackInfo& info);
  Napi::Value StopVideoCapture(const Napi::CallbackInfo& info);
  Napi::Value SetVideoEncoderConfig(const Napi::CallbackInfo& info);
  Napi::Value SetVideoDecoderConfig(const Napi::CallbackInfo& info);
  Napi::Value PushExternalVideoCapturedFrame(const Napi::CallbackInfo& info);
  Napi::Value PushExternalVideoEncodedFrame(const Napi::CallbackInfo& info);
  Napi::Value StartAudioFile(const Napi::CallbackInfo& info);
  Napi::Value StopAudioFile(const Napi::CallbackInfo& info);
  Napi::Value PauseAudioFile(const Napi::CallbackInfo& info);
  Napi::Value ResumeAudioFile(const Napi::CallbackInfo& info);
  Napi::Value GetAudioFileDuration(const Napi::CallbackInfo& info);
  Napi::Value GetAudioFileCurrentPosition(const Napi::CallbackInfo& info);
  Napi::Value SetAudioFilePositionMillis(const Napi::CallbackInfo& info);
  Napi::Value SetAudioFileVolume(const Napi::CallbackInfo& info);
  Napi::Value GetAudioFileVolume(const Napi::CallbackInfo& info);
  Napi::Value AddAudioExternalStream(const Napi::CallbackInfo& info);
  Napi::Value RemoveAudioExternalStream(const Napi::CallbackInfo& info);
  Napi::Value PushAudioExternalStreamData(const Napi::CallbackInfo& info);
  Napi::Value SetAudioExternalStreamVolume(const Napi::CallbackInfo& info);
  Napi::Value GetAudioExternalStreamVolume(const Napi::CallbackInfo& info);
  Napi::Value ClearAudioExternalStreamBuffer(const Napi::CallbackInfo& info);
  Napi::Value SetAudioFrameObserver(const Napi::CallbackInfo& info);
  Napi::Value EnableAudioFrameObserver(const Napi::CallbackInfo& info);
  Napi::Value EnableLocalAudioVolumeIndication(const Napi::CallbackInfo& info);
  Napi::Value SetVideoFrameObserver(const Napi::CallbackInfo& info);
  Napi::Value EnableVideoFrameObserver(const Napi::CallbackInfo& info);
  Napi::Value OnEvent(const Napi::CallbackInfo& info);
  Napi::Value UnEvent(const Napi::CallbackInfo& info);

  // A raw pointer, unlike the three owners below, so member destruction never frees the engine; it
  // goes only through Shutdown, and nullptr means there is no engine to release.
  TavroClientEngine* engine = nullptr;
  // unique_ptr members are destroyed after the destructor's body, in reverse declaration order:
  // videoFrameObserver, then audioFrameObserver, then eventHandler.
  std::unique_ptr<NodeTavroEventHandler> eventHandler;
  std::unique_ptr<NodeTavroAudioFrameObserver> audioFrameObserver;
  std::unique_ptr<NodeTavroVideoFrameObserver> videoFrameObserver;
  // Held as the plain C handle, which the C cleanup-hook calls take; Napi::Env is a thin wrapper
  // over it.
  napi_env env = nullptr;
  // These three flags are plain bools, not atomics, which holds only because every path in the
  // class comment runs on the script thread.
  bool cleanupHookAdded = false;
  bool envGone = false;
  bool shutDown = false;
};

}  // namespace tavro::electron
