#include "media-bridge/tavro_electron_bridge.h"

#include <rapidjson/document.h>

#include <string>

#include "addon-support/addon_init.h"
#include "media-bridge/argument_conventions.h"
#include "media-bridge/connect_record.h"
#include "media-bridge/json_members.h"
#include "media-bridge/threadsafe_event_channel.h"

namespace tavro::electron {
namespace {

Napi::Value Result(const Napi::CallbackInfo& info, std::int64_t value) {
  return Napi::Number::New(info.Env(), static_cast<double>(value));
}

}  // namespace

Napi::Object TavroElectronBridge::Init(Napi::Env env, Napi::Object exports) {
  using Bridge = TavroElectronBridge;
  // A pending method carries its name, for its error.
  const auto pending = [](const char* name) {
    return InstanceMethod<&Bridge::EngineOperationPending>(name, napi_default,
                                                          const_cast<char*>(name));
  };
  const Napi::Function bridgeClass = DefineClass(
      env, "TavroElectronBridge",
      {
          InstanceMethod<&Bridge::CreateEngine>("CreateEngine"),
          InstanceMethod<&Bridge::Destroy>("Destroy"),
          InstanceMethod<&Bridge::GetVersion>("GetVersion"),
          InstanceMethod<&Bridge::Connect>("Connect"),
          InstanceMethod<&Bridge::Disconnect>("Disconnect"),
          pending("StartAudioCapture"),
          pending("StopAudioCapture"),
          pending("MuteAudioCapture"),
          pending("StartAudioPlayer"),
          pending("StopAudioPlayer"),
          pending("PauseAudioPlayer"),
          pending("ResumeAudioPlayer"),
          pending("InterruptAudioPlayer"),
          pending("SetAudioEncoderConfig"),
          pending("SetAudioDecoderConfig"),
          InstanceMethod<&Bridge::SendDataMsg>("SendDataMsg"),
          InstanceMethod<&Bridge::EnableSendMediaStream>("EnableSendMediaStream"),
          pending("StartVideoCapture"),
          pending("StopVideoCapture"),
          pending("SetVideoEncoderConfig"),
          pending("SetVideoDecoderConfig"),
          pending("PushExternalVideoCapturedFrame"),
          pending("PushExternalVideoEncodedFrame"),
          pending("StartAudioFile"),
          pending("StopAudioFile"),
          pending("PauseAudioFile"),
          pending("ResumeAudioFile"),
          pending("GetAudioFileDuration"),
          pending("GetAudioFileCurrentPosition"),
          pending("SetAudioFilePositionMillis"),
          pending("SetAudioFileVolume"),
          pending("GetAudioFileVolume"),
          pending("AddAudioExternalStream"),
          pending("RemoveAudioExternalStream"),
          pending("PushAudioExternalStreamData"),
          pending("SetAudioExternalStreamVolume"),
          pending("GetAudioExternalStreamVolume"),
          pending("ClearAudioExternalStreamBuffer"),
          InstanceMethod<&Bridge::SetAudioFrameObserver>("SetAudioFrameObserver"),
          pending("EnableAudioFrameObserver"),
          pending("EnableLocalAudioVolumeIndication"),
          InstanceMethod<&Bridge::SetVideoFrameObserver>("SetVideoFrameObserver"),
          pending("EnableVideoFrameObserver"),
          InstanceMethod<&Bridge::OnEvent>("OnEvent"),
          InstanceMethod<&Bridge::UnEvent>("UnEvent"),
      });
  exports.Set("TavroElectronBridge", bridgeClass);
  return exports;
}

TavroElectronBridge::TavroElectronBridge(const Napi::CallbackInfo& info)
    : Napi::ObjectWrap<TavroElectronBridge>(info),
      eventHandler(std::make_unique<NodeTavroEventHandler>()),
      audioFrameObserver(std::make_unique<NodeTavroAudioFrameObserver>(eventHandler.get())),
      videoFrameObserver(std::make_unique<NodeTavroVideoFrameObserver>(eventHandler.get())),
      env(info.Env()) {
  cleanupHookAdded = napi_add_env_cleanup_hook(env, OnEnvCleanup, this) == napi_ok;
}

TavroElectronBridge::~TavroElectronBridge() {
  if (envGone) {
    // The channels belong to a finished environment.
    eventHandler->AbandonAll();
  } else {
    if (cleanupHookAdded && env != nullptr) {
      napi_remove_env_cleanup_hook(env, OnEnvCleanup, this);
      cleanupHookAdded = false;
    }
    Shutdown();
  }
  // The listener and the observers outlive the engine.
  videoFrameObserver.reset();
  audioFrameObserver.reset();
  eventHandler.reset();
}

void TavroElectronBridge::OnEnvCleanup(void* arg) {
  if (arg == nullptr) return;
  auto* bridge = static_cast<TavroElectronBridge*>(arg);
  bridge->cleanupHookAdded = false;
  bridge->envGone = true;
  bridge->Shutdown();
}

void TavroElectronBridge::Shutdown() {
  if (shutDown) return;
  shutDown = true;
  // Events of a dying engine have nowhere to go.
  eventHandler->ReleaseAll();
  if (engine != nullptr) {
    TavroClientEngine::destroy();
    engine = nullptr;
  }
}

Napi::Value TavroElectronBridge::CreateEngine(const Napi::CallbackInfo& info) {
  if (engine != nullptr) return Result(info, 0);
  rapidjson::Document document;
  if (!ParseJsonArg(info, document)) return Result(info, -1);
  const std::string workDir = JsonGetString(document, "workDir");
  const std::string extras = JsonGetString(document, "extras");
  const TavroCreateConfig config{workDir.c_str(), JsonGetBool(document, "enableDumpAudio"),
                                 extras.c_str()};
  engine = TavroClientEngine::createEngine(config, eventHandler.get());
  return Result(info, engine != nullptr ? 0 : -1);
}

Napi::Value TavroElectronBridge::Destroy(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, 0);
  const std::int32_t status = TavroClientEngine::destroy();
  engine = nullptr;
  return Result(info, status);
}

Napi::Value TavroElectronBridge::GetVersion(const Napi::CallbackInfo& info) {
  const char* version = TavroClientEngine::getVersion();
  return Napi::String::New(info.Env(), version != nullptr ? version : "");
}

Napi::Value TavroElectronBridge::Connect(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, -1);
  rapidjson::Document document;
  if (!ParseJsonArg(info, document)) return Result(info, -1);
  const ConnectRecord record(document);
  return Result(info, engine->connect(&record.config()));
}

Napi::Value TavroElectronBridge::Disconnect(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, -1);
  return Result(info, engine->disconnect());
}

Napi::Value TavroElectronBridge::SendDataMsg(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, -1);
  const auto data = BufferArg(info, 0);
  if (!data) return FailWithTypeError(info, "expect a Buffer argument");
  const TavroDataMsg message{data->data(), data->size()};
  return Result(info, engine->sendDataMsg(&message));
}

Napi::Value TavroElectronBridge::EnableSendMediaStream(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, -1);
  const std::int32_t trackType = ReadInt32Arg(info, 0);
  const bool enable = ReadBoolArg(info, 1);
  return Result(info, engine->enableSendMediaStream(trackType, enable));
}

Napi::Value TavroElectronBridge::SetAudioFrameObserver(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, -1);
  return Result(info, engine->setAudioFrameObserver(
                          ReadBoolArg(info, 0) ? audioFrameObserver.get() : nullptr));
}

Napi::Value TavroElectronBridge::SetVideoFrameObserver(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, -1);
  return Result(info, engine->setVideoFrameObserver(
                          ReadBoolArg(info, 0) ? videoFrameObserver.get() : nullptr));
}

Napi::Value TavroElectronBridge::OnEvent(const Napi::CallbackInfo& info) {
  if (info.Length() < 2 || !info[0].IsString() || !info[1].IsFunction()) {
    return FailWithTypeError(info, "expect (eventName: string, cb: Function)");
  }
  const std::string name = info[0].As<Napi::String>().Utf8Value();
  const Napi::Function function = info[1].As<Napi::Function>();
  eventHandler->AddEvent(
      name, [&] { return ThreadsafeEventChannel::Make(info.Env(), function, name); });
  return Result(info, 0);
}

Napi::Value TavroElectronBridge::UnEvent(const Napi::CallbackInfo& info) {
  if (info.Length() < 1 || !info[0].IsString()) {
    return FailWithTypeError(info, "expect (eventName: string)");
  }
  eventHandler->RemoveEvent(info[0].As<Napi::String>().Utf8Value());
  return Result(info, 0);
}

Napi::Value TavroElectronBridge::EngineOperationPending(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, -1);
  const std::string name = static_cast<const char*>(info.Data());
  throw Napi::Error::New(info.Env(), name + " is not available in this build");
}

namespace {

napi_value RegisterModule(napi_env env, napi_value exports) {
  return Napi::RegisterModule(env, exports, TavroElectronBridge::Init);
}

}  // namespace
}  // namespace tavro::electron

KORVO_ADDON_INIT(tavro::electron::RegisterModule)
