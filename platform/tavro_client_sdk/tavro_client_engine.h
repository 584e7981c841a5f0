// The real-time SDK's engine: one per process, made and ended by the statics
// on the script thread; its operations run synchronously on the calling
// thread, and read the records and texts they are given during the call only.
// Statuses are 0 for success and negative for failures.
#pragma once

#include <cstdint>

#include "platform/tavro_client_sdk/tavro_event_listener.h"
#include "platform/tavro_client_sdk/tavro_frame_observers.h"
#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro {

class TavroClientEngine {
 public:
  // The engine, or null (an engine already lives, or it could not start).
  // `listener` is called until destroy returns.
  static TavroClientEngine* createEngine(const TavroCreateConfig& config,
                                         TavroEngineEventListener* listener);
  // Ends the engine; after it returns no listener or observer is called.
  static std::int32_t destroy();
  // NUL-terminated, or null.
  static const char* getVersion();

  virtual ~TavroClientEngine();

  // In the framework's table order (the destructor pair comes first).
  virtual std::int32_t connect(const TavroConnectConfig* config) = 0;
  virtual std::int32_t disconnect() = 0;
  virtual std::int32_t startAudioCapture(const TavroAudioCaptureConfig* config) = 0;
  virtual std::int32_t stopAudioCapture() = 0;
  virtual std::int32_t muteAudioCapture(bool mute) = 0;
  virtual std::int32_t startAudioPlayer(const TavroAudioPlayerConfig* config) = 0;
  virtual std::int32_t stopAudioPlayer() = 0;
  virtual std::int32_t pauseAudioPlayer(std::int32_t value) = 0;
  virtual std::int32_t resumeAudioPlayer(std::int32_t value) = 0;
  virtual std::int32_t interruptAudioPlayer(std::int32_t first, std::int32_t second) = 0;
  virtual std::int32_t setAudioEncoderConfig(const TavroAudioCodecConfig* config) = 0;
  virtual std::int32_t setAudioDecoderConfig(const TavroAudioCodecConfig* config) = 0;
  virtual std::int32_t startAudioFile(const char* fileId, const TavroAudioFileConfig* config) = 0;
  virtual std::int32_t stopAudioFile(const char* fileId) = 0;
  virtual std::int32_t pauseAudioFile(const char* fileId) = 0;
  virtual std::int32_t resumeAudioFile(const char* fileId) = 0;
  virtual std::int64_t getAudioFileDuration(const char* fileId) = 0;
  virtual std::int64_t getAudioFileCurrentPosition(const char* fileId) = 0;
  virtual std::int32_t setAudioFilePositionMillis(const char* fileId, std::int64_t position) = 0;
  virtual std::int32_t setAudioFileVolume(const char* fileId, std::int32_t first,
                                          std::int32_t second) = 0;
  virtual std::int32_t getAudioFileVolume(const char* fileId, std::int32_t which) = 0;
  virtual std::int32_t addAudioExternalStream(const char* streamId,
                                              const TavroAudioExternalStreamConfig* config) = 0;
  virtual std::int32_t pushAudioExternalStreamData(const char* streamId,
                                                   const TavroAudioFrameData* frame) = 0;
  virtual std::int32_t setAudioExternalStreamVolume(const char* streamId, std::int32_t first,
                                                    std::int32_t second) = 0;
  virtual std::int32_t getAudioExternalStreamVolume(const char* streamId, std::int32_t which) = 0;
  virtual std::int32_t clearAudioExternalStreamBuffer(const char* streamId, std::int32_t which) = 0;
  virtual std::int32_t removeAudioExternalStream(const char* streamId) = 0;
  virtual std::int32_t setAudioFrameObserver(TavroAudioFrameObserver* observer) = 0;
  virtual std::int32_t enableAudioFrameObserver(bool enabled, std::int32_t audioSource,
                                                const TavroAudioFrameObserverConfig* config) = 0;
  virtual std::int32_t enableLocalAudioVolumeIndication(
      const TavroVolumeIndicationConfig* config) = 0;
  virtual std::int32_t startVideoCapture(const TavroVideoCaptureConfig* config) = 0;
  virtual std::int32_t stopVideoCapture() = 0;
  // Held for the framework; never called.
  virtual std::int32_t reservedOperation34() = 0;
  virtual std::int32_t reservedOperation35() = 0;
  virtual std::int32_t setVideoEncoderConfig(const TavroVideoCodecConfig* config) = 0;
  virtual std::int32_t setVideoDecoderConfig(const TavroVideoCodecConfig* config) = 0;
  virtual std::int32_t pushExternalVideoCapturedFrame(std::int32_t trackType,
                                                      const TavroVideoFrame* frame) = 0;
  virtual std::int32_t pushExternalVideoEncodedFrame(std::int32_t trackType,
                                                     const TavroEncodedVideoFrame* frame) = 0;
  virtual std::int32_t enableSendMediaStream(std::int32_t trackType, bool enable) = 0;
  virtual std::int32_t setVideoFrameObserver(TavroVideoFrameObserver* observer) = 0;
  virtual std::int32_t enableVideoFrameObserver(bool enabled, std::int32_t videoSource,
                                                const TavroVideoFrameObserverConfig* config) = 0;
  virtual std::int32_t sendDataMsg(const TavroDataMsg* message) = 0;

 protected:
  TavroClientEngine() = default;
};

}  // namespace tavro
