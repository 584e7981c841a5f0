/*
 * Exposes the engine to script as one wrapped class. Each instance method reads its arguments,
 * checks that this bridge has an engine and makes one engine call, answering the engine's integer
 * status as a number. The bridge owns the event handler and both frame observers, which it hands
 * to the engine by pointer. engine is non-null from a successful CreateEngine until Destroy or
 * Shutdown. Shutdown does its work once, from the environment's cleanup hook or from the
 * destructor, whichever comes first: it releases events, destroys the engine and ends this
 * bridge's use of FrameMemory.
 */
#include "media-bridge/tavro_electron_bridge.h"

#include <rapidjson/document.h>

#include <string>
#include <tuple>

#include "addon-support/addon_init.h"
#include "media-bridge/argument_conventions.h"
#include "media-bridge/audio_file_record.h"
#include "media-bridge/audio_records.h"
#include "media-bridge/connect_record.h"
#include "media-bridge/frame_memory.h"
#include "media-bridge/json_members.h"
#include "media-bridge/observer_records.h"
#include "media-bridge/pushed_frames.h"
#include "media-bridge/threadsafe_event_channel.h"
#include "media-bridge/video_records.h"

namespace tavro::electron {
namespace {

// Every result, 32-bit or 64-bit, goes back to script as a JavaScript number.
Napi::Value Result(const Napi::CallbackInfo& info, std::int64_t value) {
  return Napi::Number::New(info.Env(), static_cast<double>(value));
}

// The first steps of the engine methods. Without an engine each answers -1
// before reading any argument; `call` gets the engine and what was read, in
// argument order, and answers the method's result.

// Nothing read here: a method given booleans reads them itself, as a truth
// value is taken without running script.
template <class Call>
Napi::Value WithEngine(const Napi::CallbackInfo& info, TavroClientEngine* engine, Call call) {
  if (engine == nullptr) return Result(info, -1);
  return Result(info, call(*engine));
}

// The id in argument 0; the numbers after it are read by `call`.
template <class Call>
Napi::Value WithId(const Napi::CallbackInfo& info, TavroClientEngine* engine, Call call) {
  if (engine == nullptr) return Result(info, -1);
  // The id is held in a std::string so that its c_str() pointer stays valid for the whole engine
  // call.
  const std::string id = ReadIdArg(info, 0);
  return Result(info, call(*engine, id.c_str()));
}

// Scalar arguments go through script conversions (a valueOf), which may
// destroy the engine or make another: `read` converts them all, in argument
// order, before the engine is looked at again; `call` gets it and the values.
template <class Read, class Call>
Napi::Value WithScalars(const Napi::CallbackInfo& info, TavroClientEngine* const& engine, Read read,
                        Call call) {
  if (engine == nullptr) return Result(info, -1);
  const auto values = read();
  // engine is a reference to the member, so this check sees whatever the conversions left. For
  // example, a valueOf that calls Destroy makes this method answer -1 instead of using the engine
  // it saw before.
  if (engine == nullptr) return Result(info, -1);
  // std::apply spreads the tuple, so call receives the values as separate arguments in the order
  // read produced them.
  return Result(info, std::apply([&](const auto&... value) { return call(*engine, value...); }, values));
}

// The JSON text in argument 0.
template <class Call>
Napi::Value WithJson(const Napi::CallbackInfo& info, TavroClientEngine* engine, Call call) {
  if (engine == nullptr) return Result(info, -1);
  rapidjson::Document document;
  // Text that fails to parse answers -1, the same result as a missing engine.
  if (!ParseJsonArg(info, document)) return Result(info, -1);
  return Result(info, call(*engine, document));
}

// The JSON text, then the Buffer; a push whose Buffer its record cannot
// describe is refused with a RangeError and reaches no engine.
template <class Parse, class Call>
Napi::Value WithPush(const Napi::CallbackInfo& info, TavroClientEngine* engine, Parse parse,
                     Call call) {
  if (engine == nullptr) return Result(info, -1);
  rapidjson::Document document;
  if (!ParseJsonArg(info, document)) return Result(info, -1);
  const auto buffer = GetBufferArg(info);
  // A second argument that is not a Buffer answers -1. A Buffer that is too large, or too small
  // for its planes, throws a RangeError on the next lines instead.
  if (!buffer) return Result(info, -1);
  const auto push = parse(document, *buffer);
  if (push.refusal != nullptr) return FailWithRangeError(info, push.refusal);
  // The document is passed on too, so call can read members the record lacks, such as the audio
  // push's streamId.
  return Result(info, call(*engine, document, push));
}

}  // namespace

Napi::Object TavroElectronBridge::Init(Napi::Env env, Napi::Object exports) {
  using Bridge = TavroElectronBridge;
  // Each entry binds a script-visible name to the member of the same name; only the methods listed
  // here can be called from script.
  const Napi::Function bridgeClass = DefineClass(
      env, "TavroElectronBridge",
      {
          InstanceMethod<&Bridge::CreateEngine>("CreateEngine"),
          InstanceMethod<&Bridge::Destroy>("Destroy"),
          InstanceMethod<&Bridge::GetVersion>("GetVersion"),
          InstanceMethod<&Bridge::Connect>("Connect"),
          InstanceMethod<&Bridge::Disconnect>("Disconnect"),
          InstanceMethod<&Bridge::StartAudioCapture>("StartAudioCapture"),
          InstanceMethod<&Bridge::StopAudioCapture>("StopAudioCapture"),
          InstanceMethod<&Bridge::MuteAudioCapture>("MuteAudioCapture"),
          InstanceMethod<&Bridge::StartAudioPlayer>("StartAudioPlayer"),
          InstanceMethod<&Bridge::StopAudioPlayer>("StopAudioPlayer"),
          InstanceMethod<&Bridge::PauseAudioPlayer>("PauseAudioPlayer"),
          InstanceMethod<&Bridge::ResumeAudioPlayer>("ResumeAudioPlayer"),
          InstanceMethod<&Bridge::InterruptAudioPlayer>("InterruptAudioPlayer"),
          InstanceMethod<&Bridge::SetAudioEncoderConfig>("SetAudioEncoderConfig"),
          InstanceMethod<&Bridge::SetAudioDecoderConfig>("SetAudioDecoderConfig"),
          InstanceMethod<&Bridge::SendDataMsg>("SendDataMsg"),
          InstanceMethod<&Bridge::EnableSendMediaStream>("EnableSendMediaStream"),
          InstanceMethod<&Bridge::StartVideoCapture>("StartVideoCapture"),
          InstanceMethod<&Bridge::StopVideoCapture>("StopVideoCapture"),
          InstanceMethod<&Bridge::SetVideoEncoderConfig>("SetVideoEncoderConfig"),
          InstanceMethod<&Bridge::SetVideoDecoderConfig>("SetVideoDecoderConfig"),
          InstanceMethod<&Bridge::PushExternalVideoCapturedFrame>("PushExternalVideoCapturedFrame"),
          InstanceMethod<&Bridge::PushExternalVideoEncodedFrame>("PushExternalVideoEncodedFrame"),
          InstanceMethod<&Bridge::StartAudioFile>("StartAudioFile"),
          InstanceMethod<&Bridge::StopAudioFile>("StopAudioFile"),
          InstanceMethod<&Bridge::PauseAudioFile>("PauseAudioFile"),
          InstanceMethod<&Bridge::ResumeAudioFile>("ResumeAudioFile"),
          InstanceMethod<&Bridge::GetAudioFileDuration>("GetAudioFileDuration"),
          InstanceMethod<&Bridge::GetAudioFileCurrentPosition>("GetAudioFileCurrentPosition"),
          InstanceMethod<&Bridge::SetAudioFilePositionMillis>("SetAudioFilePositionMillis"),
          InstanceMethod<&Bridge::SetAudioFileVolume>("SetAudioFileVolume"),
          InstanceMethod<&Bridge::GetAudioFileVolume>("GetAudioFileVolume"),
          InstanceMethod<&Bridge::AddAudioExternalStream>("AddAudioExternalStream"),
          InstanceMethod<&Bridge::RemoveAudioExternalStream>("RemoveAudioExternalStream"),
          InstanceMethod<&Bridge::PushAudioExternalStreamData>("PushAudioExternalStreamData"),
          InstanceMethod<&Bridge::SetAudioExternalStreamVolume>("SetAudioExternalStreamVolume"),
          InstanceMethod<&Bridge::GetAudioExternalStreamVolume>("GetAudioExternalStreamVolume"),
          InstanceMethod<&Bridge::ClearAudioExternalStreamBuffer>("ClearAudioExternalStreamBuffer"),
          InstanceMethod<&Bridge::SetAudioFrameObserver>("SetAudioFrameObserver"),
          InstanceMethod<&Bridge::EnableAudioFrameObserver>("EnableAudioFrameObserver"),
          InstanceMethod<&Bridge::EnableLocalAudioVolumeIndication>("EnableLocalAudioVolumeIndication"),
          InstanceMethod<&Bridge::SetVideoFrameObserver>("SetVideoFrameObserver"),
          InstanceMethod<&Bridge::EnableVideoFrameObserver>("EnableVideoFrameObserver"),
          InstanceMethod<&Bridge::OnEvent>("OnEvent"),
          InstanceMethod<&Bridge::UnEvent>("UnEvent"),
      });
  exports.Set("TavroElectronBridge", bridgeClass);
  return exports;
}

// The observers hold the handler's raw pointer, which is why the destructor resets the handler
// after them.
TavroElectronBridge::TavroElectronBridge(const Napi::CallbackInfo& info)
    : Napi::ObjectWrap<TavroElectronBridge>(info),
      eventHandler(std::make_unique<NodeTavroEventHandler>()),
      audioFrameObserver(std::make_unique<NodeTavroAudioFrameObserver>(eventHandler.get())),
      videoFrameObserver(std::make_unique<NodeTavroVideoFrameObserver>(eventHandler.get())),
      env(info.Env()) {
  // The result is kept so that the destructor removes only a hook that was actually added. The
  // hook lets Shutdown run when the environment ends before this object is destroyed.
  cleanupHookAdded = napi_add_env_cleanup_hook(env, OnEnvCleanup, this) == napi_ok;
  // Each bridge counts as one FrameMemory user, and Shutdown gives the count back.
  FrameMemory::Shared().AddUser();
}

TavroElectronBridge::~TavroElectronBridge() {
  // After the hook has run, Shutdown is already done and the environment is finished, so the
  // channels are abandoned instead of released.
  if (envGone) {
    // The channels belong to a finished environment.
    eventHandler->AbandonAll();
  } else {
    // The hook is removed first so that OnEnvCleanup cannot run later on this destroyed object.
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
  // Clearing the flag stops the destructor from removing a hook that has already fired, and
  // envGone makes it choose AbandonAll.
  bridge->cleanupHookAdded = false;
  bridge->envGone = true;
  bridge->Shutdown();
}

void TavroElectronBridge::Shutdown() {
  // Both the hook and the destructor can reach Shutdown. The flag lets only the first one do the
  // work, so RemoveUser runs once for the one AddUser.
  if (shutDown) return;
  shutDown = true;
  // Events of a dying engine have nowhere to go.
  eventHandler->ReleaseAll();
  if (engine != nullptr) {
    // destroy is static and gets no engine pointer. Its status is dropped here, unlike in Destroy.
    TavroClientEngine::destroy();
    engine = nullptr;
  }
  // No frame comes for this bridge again.
  FrameMemory::Shared().RemoveUser();
}

Napi::Value TavroElectronBridge::CreateEngine(const Napi::CallbackInfo& info) {
  // A second CreateEngine while an engine exists answers 0 and ignores its argument.
  if (engine != nullptr) return Result(info, 0);
  rapidjson::Document document;
  if (!ParseJsonArg(info, document)) return Result(info, -1);
  // The strings are held in locals because config keeps only their c_str pointers, which must stay
  // valid through createEngine.
  const std::string workDir = JsonGetString(document, "workDir");
  const std::string extras = JsonGetString(document, "extras");
  const TavroCreateConfig config{workDir.c_str(), JsonGetBool(document, "enableDumpAudio"),
                                 extras.c_str()};
  // The engine reports its events to eventHandler. If creation fails, engine stays null and every
  // engine method answers -1.
  engine = TavroClientEngine::createEngine(config, eventHandler.get());
  return Result(info, engine != nullptr ? 0 : -1);
}

Napi::Value TavroElectronBridge::Destroy(const Napi::CallbackInfo& info) {
  // Destroy with no engine answers 0, so a repeated Destroy also answers 0.
  if (engine == nullptr) return Result(info, 0);
  const std::int32_t status = TavroClientEngine::destroy();
  // Destroy leaves shutDown false, so the bridge can create a new engine later. Shutdown then
  // finds engine null and skips destroy.
  engine = nullptr;
  return Result(info, status);
}

Napi::Value TavroElectronBridge::GetVersion(const Napi::CallbackInfo& info) {
  const char* version = TavroClientEngine::getVersion();
  // A null version becomes the empty string.
  return Napi::String::New(info.Env(), version != nullptr ? version : "");
}

Napi::Value TavroElectronBridge::Connect(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    // The record is built inside call so that it lives until connect returns, keeping
    // &record.config() valid.
    const ConnectRecord record(root);
    return e.connect(&record.config());
  });
}

Napi::Value TavroElectronBridge::Disconnect(const Napi::CallbackInfo& info) {
  return WithEngine(info, engine, [](TavroClientEngine& e) { return e.disconnect(); });
}

// Audio capture, player and codecs.

Napi::Value TavroElectronBridge::StartAudioCapture(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const TavroAudioCaptureConfig config = ParseAudioCaptureConfig(root);
    return e.startAudioCapture(&config);
  });
}

Napi::Value TavroElectronBridge::StopAudioCapture(const Napi::CallbackInfo& info) {
  return WithEngine(info, engine, [](TavroClientEngine& e) { return e.stopAudioCapture(); });
}

Napi::Value TavroElectronBridge::MuteAudioCapture(const Napi::CallbackInfo& info) {
  return WithEngine(info, engine,
                    [&](TavroClientEngine& e) { return e.muteAudioCapture(ReadBoolArg(info, 0)); });
}

Napi::Value TavroElectronBridge::StartAudioPlayer(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const TavroAudioPlayerConfig config = ParseAudioPlayerConfig(root);
    return e.startAudioPlayer(&config);
  });
}

Napi::Value TavroElectronBridge::StopAudioPlayer(const Napi::CallbackInfo& info) {
  return WithEngine(info, engine, [](TavroClientEngine& e) { return e.stopAudioPlayer(); });
}

Napi::Value TavroElectronBridge::PauseAudioPlayer(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadInt32Arg(info, 0)}; },
      [](TavroClientEngine& e, std::int32_t value) { return e.pauseAudioPlayer(value); });
}

Napi::Value TavroElectronBridge::ResumeAudioPlayer(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadInt32Arg(info, 0)}; },
      [](TavroClientEngine& e, std::int32_t value) { return e.resumeAudioPlayer(value); });
}

Napi::Value TavroElectronBridge::InterruptAudioPlayer(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadInt32Arg(info, 0), ReadInt32Arg(info, 1)}; },
      [](TavroClientEngine& e, std::int32_t first, std::int32_t second) {
        return e.interruptAudioPlayer(first, second);
      });
}

Napi::Value TavroElectronBridge::SetAudioEncoderConfig(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const TavroAudioCodecConfig config = ParseAudioCodecConfig(root);
    return e.setAudioEncoderConfig(&config);
  });
}

Napi::Value TavroElectronBridge::SetAudioDecoderConfig(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const TavroAudioCodecConfig config = ParseAudioCodecConfig(root);
    return e.setAudioDecoderConfig(&config);
  });
}

Napi::Value TavroElectronBridge::SendDataMsg(const Napi::CallbackInfo& info) {
  if (engine == nullptr) return Result(info, -1);
  const auto data = BufferArg(info, 0);
  // Unlike the JSON methods, a wrong argument here throws a TypeError instead of answering -1.
  if (!data) return FailWithTypeError(info, "expect a Buffer argument");
  // The message points at the Buffer's bytes for the length of the engine call.
  const TavroDataMsg message{data->data, data->size};
  return Result(info, engine->sendDataMsg(&message));
}

Napi::Value TavroElectronBridge::EnableSendMediaStream(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadInt32Arg(info, 0), ReadBoolArg(info, 1)}; },
      [](TavroClientEngine& e, std::int32_t trackType, bool enable) {
        return e.enableSendMediaStream(trackType, enable);
      });
}

// Video capture, codecs and external frames.

Napi::Value TavroElectronBridge::StartVideoCapture(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const TavroVideoCaptureConfig config = ParseVideoCaptureConfig(root);
    return e.startVideoCapture(&config);
  });
}

Napi::Value TavroElectronBridge::StopVideoCapture(const Napi::CallbackInfo& info) {
  return WithEngine(info, engine, [](TavroClientEngine& e) { return e.stopVideoCapture(); });
}

Napi::Value TavroElectronBridge::SetVideoEncoderConfig(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const TavroVideoCodecConfig config = ParseVideoCodecConfig(root);
    return e.setVideoEncoderConfig(&config);
  });
}

Napi::Value TavroElectronBridge::SetVideoDecoderConfig(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const TavroVideoCodecConfig config = ParseVideoCodecConfig(root);
    return e.setVideoDecoderConfig(&config);
  });
}

Napi::Value TavroElectronBridge::PushExternalVideoCapturedFrame(const Napi::CallbackInfo& info) {
  return WithPush(info, engine, ParseCapturedVideoPush,
                  [](TavroClientEngine& e, const rapidjson::Value&, const CapturedVideoPush& push) {
                    return e.pushExternalVideoCapturedFrame(push.trackType, &push.frame);
                  });
}

Napi::Value TavroElectronBridge::PushExternalVideoEncodedFrame(const Napi::CallbackInfo& info) {
  return WithPush(info, engine, ParseEncodedVideoPush,
                  [](TavroClientEngine& e, const rapidjson::Value&, const EncodedVideoPush& push) {
                    return e.pushExternalVideoEncodedFrame(push.trackType, &push.frame);
                  });
}

// Audio files.

Napi::Value TavroElectronBridge::StartAudioFile(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const AudioFileRecord record(root);
    // fileId and config both come from the record, which lives until startAudioFile returns.
    return e.startAudioFile(record.fileId(), &record.config());
  });
}

Napi::Value TavroElectronBridge::StopAudioFile(const Napi::CallbackInfo& info) {
  return WithId(info, engine, [](TavroClientEngine& e, const char* id) { return e.stopAudioFile(id); });
}

Napi::Value TavroElectronBridge::PauseAudioFile(const Napi::CallbackInfo& info) {
  return WithId(info, engine, [](TavroClientEngine& e, const char* id) { return e.pauseAudioFile(id); });
}

Napi::Value TavroElectronBridge::ResumeAudioFile(const Napi::CallbackInfo& info) {
  return WithId(info, engine, [](TavroClientEngine& e, const char* id) { return e.resumeAudioFile(id); });
}

Napi::Value TavroElectronBridge::GetAudioFileDuration(const Napi::CallbackInfo& info) {
  return WithId(info, engine,
                [](TavroClientEngine& e, const char* id) { return e.getAudioFileDuration(id); });
}

Napi::Value TavroElectronBridge::GetAudioFileCurrentPosition(const Napi::CallbackInfo& info) {
  return WithId(info, engine,
                [](TavroClientEngine& e, const char* id) { return e.getAudioFileCurrentPosition(id); });
}

Napi::Value TavroElectronBridge::SetAudioFilePositionMillis(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadIdArg(info, 0), ReadInt64Arg(info, 1)}; },
      [](TavroClientEngine& e, const std::string& id, std::int64_t millis) {
        return e.setAudioFilePositionMillis(id.c_str(), millis);
      });
}

Napi::Value TavroElectronBridge::SetAudioFileVolume(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadIdArg(info, 0), ReadInt32Arg(info, 1), ReadInt32Arg(info, 2)}; },
      [](TavroClientEngine& e, const std::string& id, std::int32_t first, std::int32_t second) {
        return e.setAudioFileVolume(id.c_str(), first, second);
      });
}

Napi::Value TavroElectronBridge::GetAudioFileVolume(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadIdArg(info, 0), ReadInt32Arg(info, 1)}; },
      [](TavroClientEngine& e, const std::string& id, std::int32_t which) {
        return e.getAudioFileVolume(id.c_str(), which);
      });
}

// External audio streams.

Napi::Value TavroElectronBridge::AddAudioExternalStream(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    // streamId is a local so that its c_str stays valid for the engine call.
    const std::string streamId = JsonGetString(root, "streamId");
    const TavroAudioExternalStreamConfig config = ParseAudioExternalStreamConfig(root);
    return e.addAudioExternalStream(streamId.c_str(), &config);
  });
}

Napi::Value TavroElectronBridge::RemoveAudioExternalStream(const Napi::CallbackInfo& info) {
  return WithId(info, engine,
                [](TavroClientEngine& e, const char* id) { return e.removeAudioExternalStream(id); });
}

Napi::Value TavroElectronBridge::PushAudioExternalStreamData(const Napi::CallbackInfo& info) {
  return WithPush(info, engine, ParseAudioSamplesPush,
                  [](TavroClientEngine& e, const rapidjson::Value& root, const AudioSamplesPush& push) {
                    // The stream id comes from the same document as the samples, read only after
                    // the Buffer has passed its checks.
                    const std::string streamId = JsonGetString(root, "streamId");
                    return e.pushAudioExternalStreamData(streamId.c_str(), &push.frame);
                  });
}

Napi::Value TavroElectronBridge::SetAudioExternalStreamVolume(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadIdArg(info, 0), ReadInt32Arg(info, 1), ReadInt32Arg(info, 2)}; },
      [](TavroClientEngine& e, const std::string& id, std::int32_t first, std::int32_t second) {
        return e.setAudioExternalStreamVolume(id.c_str(), first, second);
      });
}

Napi::Value TavroElectronBridge::GetAudioExternalStreamVolume(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadIdArg(info, 0), ReadInt32Arg(info, 1)}; },
      [](TavroClientEngine& e, const std::string& id, std::int32_t which) {
        return e.getAudioExternalStreamVolume(id.c_str(), which);
      });
}

Napi::Value TavroElectronBridge::ClearAudioExternalStreamBuffer(const Napi::CallbackInfo& info) {
  return WithScalars(
      info, engine, [&] { return std::tuple{ReadIdArg(info, 0), ReadInt32Arg(info, 1)}; },
      [](TavroClientEngine& e, const std::string& id, std::int32_t which) {
        // The engine's answer is not one the script acts on: clearing always
        // reads as done.
        e.clearAudioExternalStreamBuffer(id.c_str(), which);
        return 0;
      });
}

// Frame observers and volume indication.

Napi::Value TavroElectronBridge::SetAudioFrameObserver(const Napi::CallbackInfo& info) {
  return WithEngine(info, engine, [&](TavroClientEngine& e) {
    // A true argument installs this bridge's observer and a false one passes null. The observer
    // stays owned by the bridge, not the engine.
    return e.setAudioFrameObserver(ReadBoolArg(info, 0) ? audioFrameObserver.get() : nullptr);
  });
}

Napi::Value TavroElectronBridge::EnableAudioFrameObserver(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const AudioObserverSwitch request = ParseAudioObserverSwitch(root);
    // request lives inside call, so &request.config stays valid while the engine reads it.
    return e.enableAudioFrameObserver(request.enabled, request.audioSource, &request.config);
  });
}

Napi::Value TavroElectronBridge::EnableLocalAudioVolumeIndication(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const TavroVolumeIndicationConfig config = ParseVolumeIndicationConfig(root);
    return e.enableLocalAudioVolumeIndication(&config);
  });
}

Napi::Value TavroElectronBridge::SetVideoFrameObserver(const Napi::CallbackInfo& info) {
  return WithEngine(info, engine, [&](TavroClientEngine& e) {
    return e.setVideoFrameObserver(ReadBoolArg(info, 0) ? videoFrameObserver.get() : nullptr);
  });
}

Napi::Value TavroElectronBridge::EnableVideoFrameObserver(const Napi::CallbackInfo& info) {
  return WithJson(info, engine, [](TavroClientEngine& e, const rapidjson::Value& root) {
    const VideoObserverSwitch request = ParseVideoObserverSwitch(root);
    return e.enableVideoFrameObserver(request.enabled, request.videoSource, &request.config);
  });
}

// Event registration.

Napi::Value TavroElectronBridge::OnEvent(const Napi::CallbackInfo& info) {
  // These checks throw a TypeError and need no engine, so events can be registered before
  // CreateEngine.
  if (info.Length() < 2 || !info[0].IsString() || !info[1].IsFunction()) {
    return FailWithTypeError(info, "expect (eventName: string, cb: Function)");
  }
  const std::string name = info[0].As<Napi::String>().Utf8Value();
  const Napi::Function function = info[1].As<Napi::Function>();
  // The factory captures info and function by reference, so AddEvent may only call it before it
  // returns.
  eventHandler->AddEvent(
      name, [&] { return ThreadsafeEventChannel::Make(info.Env(), function, name); });
  return Result(info, 0);
}

Napi::Value TavroElectronBridge::UnEvent(const Napi::CallbackInfo& info) {
  if (info.Length() < 1 || !info[0].IsString()) {
    return FailWithTypeError(info, "expect (eventName: string)");
  }
  // The answer is 0 whatever RemoveEvent finds.
  eventHandler->RemoveEvent(info[0].As<Napi::String>().Utf8Value());
  return Result(info, 0);
}

namespace {

napi_value RegisterModule(napi_env env, napi_value exports) {
  // Napi::RegisterModule runs Init on exports, which adds the TavroElectronBridge class.
  return Napi::RegisterModule(env, exports, TavroElectronBridge::Init);
}

}  // namespace
}  // namespace tavro::electron

KORVO_ADDON_INIT(tavro::electron::RegisterModule)
