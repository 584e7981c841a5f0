// The real-time SDK's raw-frame observer interfaces: once handed to the engine
// (setAudioFrameObserver, setVideoFrameObserver) they are called on the
// engine's media threads with each frame, valid during the call only.
#pragma once

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro {

class TavroAudioFrameObserver {
 public:
  TavroAudioFrameObserver();
  virtual ~TavroAudioFrameObserver();

  virtual void onCapturedAudioFrame(const TavroAudioFrameData& frame) = 0;
  virtual void onProcessCapturedAudioFrame(const TavroAudioFrameData& frame) = 0;
  virtual void onPublishAudioFrame(TavroTrackType trackType, const TavroAudioFrameData& frame) = 0;
  virtual void onPlaybackAudioFrame(const TavroAudioFrameData& frame) = 0;

  TavroAudioFrameObserver(const TavroAudioFrameObserver&) = delete;
  TavroAudioFrameObserver& operator=(const TavroAudioFrameObserver&) = delete;
};

// Each callback answers whether it changed the frame.
class TavroVideoFrameObserver {
 public:
  TavroVideoFrameObserver();
  virtual ~TavroVideoFrameObserver();

  virtual bool onCapturedVideoFrame(TavroVideoFrame& frame) = 0;
  virtual bool onPreEncodeVideoFrame(TavroTrackType trackType, TavroVideoFrame& frame) = 0;
  virtual bool onRemoteVideoFrame(TavroTrackType trackType, TavroVideoFrame& frame) = 0;

  TavroVideoFrameObserver(const TavroVideoFrameObserver&) = delete;
  TavroVideoFrameObserver& operator=(const TavroVideoFrameObserver&) = delete;
};

}  // namespace tavro
