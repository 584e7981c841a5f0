/*
 * Copies the file id and name from the JSON object into owned strings, points the record's
 * fileName at the owned copy, and reads each number with its default.
 */
#include "media-bridge/audio_file_record.h"

#include "media-bridge/json_members.h"

namespace tavro::electron {

AudioFileRecord::AudioFileRecord(const rapidjson::Value& root)
    : fileId_(JsonGetString(root, "fileId")), fileName_(JsonGetString(root, "fileName")) {
  config_.fileName = fileName_.c_str();
  config_.cycles = JsonGetInt32(root, "cycles", -1);
  // Stored in 64 bits, asked for in 32.
  config_.startPosMs = JsonGetInt32(root, "startPosMs", 0);
  config_.publishVolume = JsonGetInt32(root, "publishVolume", 100);
  config_.playoutVolume = JsonGetInt32(root, "playoutVolume", 100);
}

}  // namespace tavro::electron
