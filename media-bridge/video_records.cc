/*
 * Turns the JSON objects of the video capture and codec calls into engine records. Each record
 * starts value-initialized, and each field is then set from its member or from the default written
 * beside it.
 */
#include "media-bridge/video_records.h"

#include "media-bridge/json_members.h"

namespace tavro::electron {

// With none of these members present, this gives a 1280 by 720 capture at 15 fps.
TavroVideoCaptureConfig ParseVideoCaptureConfig(const rapidjson::Value& root) {
  TavroVideoCaptureConfig config{};
  config.width = JsonGetInt32(root, "width", 1280);
  config.height = JsonGetInt32(root, "height", 720);
  config.fps = JsonGetInt32(root, "fps", 15);
  config.isExternal = JsonGetBool(root, "isExternal");
  return config;
}

// Each member is read on its own, so an object that gives only bitrate still keeps minBitrate at
// 128000 and the 540 by 960 size at 5 fps.
TavroVideoCodecConfig ParseVideoCodecConfig(const rapidjson::Value& root) {
  TavroVideoCodecConfig config{};
  config.isExternal = JsonGetBool(root, "isExternal");
  config.trackType = JsonGetInt32(root, "trackType", 1);
  config.codecType = JsonGetInt32(root, "codecType", 3);
  config.width = JsonGetInt32(root, "width", 540);
  config.height = JsonGetInt32(root, "height", 960);
  config.fps = JsonGetInt32(root, "fps", 5);
  config.bitrate = JsonGetInt32(root, "bitrate", 500000);
  config.minBitrate = JsonGetInt32(root, "minBitrate", 128000);
  config.keyframeInterval = JsonGetInt32(root, "keyframeInterval", 2);
  config.mirrorMode = JsonGetInt32(root, "mirrorMode", 0);
  config.orientationMode = JsonGetInt32(root, "orientationMode", 0);
  return config;
}

}  // namespace tavro::electron
