/*
 * Turns each engine frame callback into one named event. Every callback goes to its class's Fire
 * with its own name as the event name and a track type. Fire gives the event handler a JSON
 * description and the frame's bytes. The handler pointer is the only state, and it is only read
 * here.
 */
#include "media-bridge/node_tavro_frame_observers.h"

#include "media-bridge/frame_events.h"

namespace tavro::electron {

void NodeTavroAudioFrameObserver::Fire(const char* eventName, std::int32_t trackType,
                                       const TavroAudioFrameData& frame) {
  // With no handler, the frame is dropped before its JSON or bytes are built.
  if (eventHandler == nullptr) return;
  // The JSON and the bytes are built inside the wrapper as well, so its failure handling covers
  // the conversion, not only the fire.
  DropEventOnFailure([&] {
    eventHandler->FireFrame(eventName, AudioFrameJson(trackType, frame), AudioFrameBytes(frame));
  });
}

void NodeTavroAudioFrameObserver::onCapturedAudioFrame(const TavroAudioFrameData& frame) {
  // Callbacks that get no track type from the engine report kTavroTrackAudio.
  Fire("onCapturedAudioFrame", kTavroTrackAudio, frame);
}

void NodeTavroAudioFrameObserver::onProcessCapturedAudioFrame(const TavroAudioFrameData& frame) {
  Fire("onProcessCapturedAudioFrame", kTavroTrackAudio, frame);
}

void NodeTavroAudioFrameObserver::onPublishAudioFrame(TavroTrackType trackType,
                                                      const TavroAudioFrameData& frame) {
  Fire("onPublishAudioFrame", trackType, frame);
}

void NodeTavroAudioFrameObserver::onPlaybackAudioFrame(const TavroAudioFrameData& frame) {
  Fire("onPlaybackAudioFrame", kTavroTrackAudio, frame);
}

void NodeTavroVideoFrameObserver::Fire(const char* eventName, std::int32_t trackType,
                                       const TavroVideoFrame& frame) {
  if (eventHandler == nullptr) return;
  // The same wrapping as the audio Fire: conversion and fire are both inside DropEventOnFailure.
  DropEventOnFailure([&] {
    eventHandler->FireFrame(eventName, VideoFrameJson(trackType, frame), VideoFrameBytes(frame));
  });
}

bool NodeTavroVideoFrameObserver::onCapturedVideoFrame(TavroVideoFrame& frame) {
  // The engine gives no track type here, so the event reports kTavroTrackVideo.
  Fire("onCapturedVideoFrame", kTavroTrackVideo, frame);
  return false;
}

bool NodeTavroVideoFrameObserver::onPreEncodeVideoFrame(TavroTrackType trackType,
                                                        TavroVideoFrame& frame) {
  Fire("onPreEncodeVideoFrame", trackType, frame);
  return false;
}

bool NodeTavroVideoFrameObserver::onRemoteVideoFrame(TavroTrackType trackType,
                                                     TavroVideoFrame& frame) {
  Fire("onRemoteVideoFrame", trackType, frame);
  return false;
}

}  // namespace tavro::electron
