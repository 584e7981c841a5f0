// What StartAudioFile hands the engine, read from its JSON object: the file id
// and the file's record, whose name text is owned here and lives as long as
// the record. Script thread, for the one engine call.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro::electron {

class AudioFileRecord {
 public:
  explicit AudioFileRecord(const rapidjson::Value& root);
  AudioFileRecord(const AudioFileRecord&) = delete;
  AudioFileRecord& operator=(const AudioFileRecord&) = delete;

  const char* fileId() const { return fileId_.c_str(); }
  // Points into this object.
  const TavroAudioFileConfig& config() const { return config_; }

 private:
  std::string fileId_;
  std::string fileName_;
  TavroAudioFileConfig config_{};
};

}  // namespace tavro::electron
