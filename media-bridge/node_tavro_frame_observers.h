// The bridge's audio and video frame observers: once the script hands them to
// the engine, each observed frame becomes one event with its bytes on the
// bridge's event handler (not owned; without one, frames are dropped). Called
// on the engine's media threads, several at a time.
#pragma once

#include "media-bridge/node_tavro_event_handler.h"
#include "platform/tavro_client_sdk/tavro_frame_observers.h"

namespace tavro::electron {

class NodeTavroAudioFrameObserver final : public TavroAudioFrameObserver {
 public:
  explicit NodeTavroAudioFrameObserver(NodeTavroEventHandler* handler)
      : eventHandler(handler) {}

  void onCapturedAudioFrame(const TavroAudioFrameData& frame) override;
  void onProcessCapturedAudioFrame(const TavroAudioFrameData& frame) override;
  void onPublishAudioFrame(TavroTrackType trackType, const TavroAudioFrameData& frame) override;
  void onPlaybackAudioFrame(const TavroAudioFrameData& frame) override;

 private:
  void Fire(const char* eventName, std::int32_t trackType, const TavroAudioFrameData& frame);

  NodeTavroEventHandler* eventHandler;
};

// Each callback answers false: the frame is never changed.
class NodeTavroVideoFrameObserver final : public TavroVideoFrameObserver {
 public:
  explicit NodeTavroVideoFrameObserver(NodeTavroEventHandler* handler)
      : eventHandler(handler) {}

  bool onCapturedVideoFrame(TavroVideoFrame& frame) override;
  bool onPreEncodeVideoFrame(TavroTrackType trackType, TavroVideoFrame& frame) override;
  bool onRemoteVideoFrame(TavroTrackType trackType, TavroVideoFrame& frame) override;

 private:
  void Fire(const char* eventName, std::int32_t trackType, const TavroVideoFrame& frame);

  NodeTavroEventHandler* eventHandler;
};

}  // namespace tavro::electron
