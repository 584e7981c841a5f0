// The real-time SDK's listener interface: the engine calls it on its own
// threads, possibly several at once, from createEngine until destroy returns.
// Records are valid during the call only.
#pragma once

#include <cstdint>

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro {

class TavroEngineEventListener {
 public:
  TavroEngineEventListener();
  virtual ~TavroEngineEventListener();

  virtual void onError(std::int32_t code, const char* message) = 0;
  virtual void onWarning(std::int32_t code, const char* message) = 0;
  virtual void onConnectionStatusChange(TavroConnectionStatus status) = 0;
  virtual void onStats(const TavroStats& stats) = 0;
  virtual void onAudioDeviceStateChanged(const TavroAudioDeviceState& state) = 0;
  virtual void onAudioDeviceRouteChanged(std::int32_t routeType) = 0;
  virtual void onAudioFileState(const TavroAudioFileState& state) = 0;
  virtual void onLocalAudioVolumeIndication(const TavroAudioVolume& volume) = 0;
  virtual void onVideoDeviceStateChanged(const TavroVideoDeviceState& state) = 0;
  virtual void onDataMsg(const TavroDataMsg& message) = 0;

  TavroEngineEventListener(const TavroEngineEventListener&) = delete;
  TavroEngineEventListener& operator=(const TavroEngineEventListener&) = delete;
};

}  // namespace tavro
