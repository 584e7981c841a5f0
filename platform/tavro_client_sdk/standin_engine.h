// The real-time SDK stand-in's engine: it notes every operation with the
// values it received and answers the status armed for it, and does a few
// natural loopbacks (connect and disconnect report their status; an audio
// file reports its state and keeps its position on the main run loop's clock;
// a pushed external frame reaches the matching observer; an echoed data
// message comes back). It does no media processing. Operations run on the
// calling thread; listener and observers are called from the engine's own
// threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

#include "platform/runloop/clock.h"
#include "platform/tavro_client_sdk/recorded_call.h"
#include "platform/tavro_client_sdk/task_thread.h"
#include "platform/tavro_client_sdk/tavro_client_engine.h"

namespace korvo::platform {

class StandInEngine final : public tavro::TavroClientEngine {
 public:
  using ListenerCall = std::function<void(tavro::TavroEngineEventListener&)>;

  explicit StandInEngine(tavro::TavroEngineEventListener* listener);
  ~StandInEngine() override;

  // destroy's work, once: runs the armed event on the event thread, stops
  // intake, the pump and both threads, and forgets the observers. After it
  // returns, no listener or observer is called.
  void shutDown(const ListenerCall& lastEvent);

  // Driven by the testing side; each returns once the callbacks it made have
  // returned, false when the engine is ending (or, for frames, has no
  // observer of that kind).
  bool fireEvent(const ListenerCall& event);
  // `body(thread)` on `threads` fresh threads at once.
  bool fireOnThreads(int threads, const std::function<void(int thread, tavro::TavroEngineEventListener&)>& body);
  bool fireAudioFrame(const std::function<void(tavro::TavroAudioFrameObserver&)>& frame);
  std::optional<bool> fireVideoFrame(const std::function<bool(tavro::TavroVideoFrameObserver&)>& frame);
  // Data messages from a thread of its own until stopped or the engine ends.
  bool startPump();
  void stopPump();

  struct ObserverState {
    bool audioSet, audioEnabled, videoSet, videoEnabled;
  };
  ObserverState observerState();

  std::int32_t connect(const tavro::TavroConnectConfig* config) override;
  std::int32_t disconnect() override;
  std::int32_t startAudioCapture(const tavro::TavroAudioCaptureConfig* config) override;
  std::int32_t stopAudioCapture() override;
  std::int32_t muteAudioCapture(bool mute) override;
  std::int32_t startAudioPlayer(const tavro::TavroAudioPlayerConfig* config) override;
  std::int32_t stopAudioPlayer() override;
  std::int32_t pauseAudioPlayer(std::int32_t value) override;
  std::int32_t resumeAudioPlayer(std::int32_t value) override;
  std::int32_t interruptAudioPlayer(std::int32_t first, std::int32_t second) override;
  std::int32_t setAudioEncoderConfig(const tavro::TavroAudioCodecConfig* config) override;
  std::int32_t setAudioDecoderConfig(const tavro::TavroAudioCodecConfig* config) override;
  std::int32_t startAudioFile(const char* fileId, const tavro::TavroAudioFileConfig* config) override;
  std::int32_t stopAudioFile(const char* fileId) override;
  std::int32_t pauseAudioFile(const char* fileId) override;
  std::int32_t resumeAudioFile(const char* fileId) override;
  std::int64_t getAudioFileDuration(const char* fileId) override;
  std::int64_t getAudioFileCurrentPosition(const char* fileId) override;
  std::int32_t setAudioFilePositionMillis(const char* fileId, std::int64_t position) override;
  std::int32_t setAudioFileVolume(const char* fileId, std::int32_t first, std::int32_t second) override;
  std::int32_t getAudioFileVolume(const char* fileId, std::int32_t which) override;
  std::int32_t addAudioExternalStream(const char* streamId,
                                      const tavro::TavroAudioExternalStreamConfig* config) override;
  std::int32_t pushAudioExternalStreamData(const char* streamId,
                                           const tavro::TavroAudioFrameData* frame) override;
  std::int32_t setAudioExternalStreamVolume(const char* streamId, std::int32_t first,
                                            std::int32_t second) override;
  std::int32_t getAudioExternalStreamVolume(const char* streamId, std::int32_t which) override;
  std::int32_t clearAudioExternalStreamBuffer(const char* streamId, std::int32_t which) override;
  std::int32_t removeAudioExternalStream(const char* streamId) override;
  std::int32_t setAudioFrameObserver(tavro::TavroAudioFrameObserver* observer) override;
  std::int32_t enableAudioFrameObserver(bool enabled, std::int32_t audioSource,
                                        const tavro::TavroAudioFrameObserverConfig* config) override;
  std::int32_t enableLocalAudioVolumeIndication(
      const tavro::TavroVolumeIndicationConfig* config) override;
  std::int32_t startVideoCapture(const tavro::TavroVideoCaptureConfig* config) override;
  std::int32_t stopVideoCapture() override;
  std::int32_t reservedOperation34() override;
  std::int32_t reservedOperation35() override;
  std::int32_t setVideoEncoderConfig(const tavro::TavroVideoCodecConfig* config) override;
  std::int32_t setVideoDecoderConfig(const tavro::TavroVideoCodecConfig* config) override;
  std::int32_t pushExternalVideoCapturedFrame(std::int32_t trackType,
                                              const tavro::TavroVideoFrame* frame) override;
  std::int32_t pushExternalVideoEncodedFrame(std::int32_t trackType,
                                             const tavro::TavroEncodedVideoFrame* frame) override;
  std::int32_t enableSendMediaStream(std::int32_t trackType, bool enable) override;
  std::int32_t setVideoFrameObserver(tavro::TavroVideoFrameObserver* observer) override;
  std::int32_t enableVideoFrameObserver(bool enabled, std::int32_t videoSource,
                                        const tavro::TavroVideoFrameObserverConfig* config) override;
  std::int32_t sendDataMsg(const tavro::TavroDataMsg* message) override;

 private:
  // An audio file being played: `positionMs` was its position at `since`, and
  // it has moved on with the clock since unless paused.
  struct PlayingFile {
    std::int64_t positionMs;
    TimePoint since;
    bool paused;
    std::int64_t positionAt(TimePoint now) const;
  };

  // Notes the call with the fields `fields()` describes, unless the call log
  // is off (they are then never read).
  template <class Fields>
  void note(const char* operation, Fields fields);
  // Notes the call and answers the status armed for its operation.
  template <class Fields>
  std::int32_t answer(const char* operation, Fields fields);
  std::int32_t answer(const char* operation);
  void postEvent(ListenerCall event);
  void postFileState(const char* fileId, tavro::TavroAudioFileStateCode state);
  // False when the file is not played, or already so.
  bool setPaused(const char* fileId, bool paused);
  void pump();

  tavro::TavroEngineEventListener* const listener_;

  // Held shared while an observer is called, exclusively to change one, so
  // that an observer taken away is never called again.
  std::shared_mutex observersMutex_;
  tavro::TavroAudioFrameObserver* audioObserver_ = nullptr;
  tavro::TavroVideoFrameObserver* videoObserver_ = nullptr;
  bool audioEnabled_ = false;
  bool videoEnabled_ = false;

  std::mutex streamsMutex_;
  std::map<std::string, std::int32_t> streamTrackTypes_;

  std::mutex filesMutex_;
  std::map<std::string, PlayingFile> files_;

  // Held shared by threads that call the listener outside the two task
  // threads; shutDown takes it exclusively once intake has stopped.
  std::shared_mutex callbackGate_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> shutDown_{false};

  std::mutex pumpMutex_;
  std::atomic<bool> pumping_{false};
  std::thread pumpThread_;

  TaskThread eventThread_;
  TaskThread mediaThread_;
};

}  // namespace korvo::platform
