// The option pairs rtclog_uploader is started with: the twelve option values and the action,
// read from the argument vector with each examined pair logged, secrets masked. Called once
// by runUploader on the program's single thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "rtclog-uploader/log_line.h"

namespace korvo::rtclog_uploader {

inline constexpr std::string_view kInitAction = "init";
inline constexpr std::string_view kUploadLogAction = "uploadLog";

enum class Action { kNone, kInit, kUploadLog };

// Every value is empty until an option sets it.
struct UploaderOptions {
  std::string apid{};
  std::string seid{};
  std::string ver{};
  std::string delay{};
  std::string akid{};
  std::string akscrt{};
  std::string sectkn{};
  std::string edpt{};
  std::string bukt{};
  std::string logp{};
  std::string libp{};
  std::string ext{};
  Action action = Action::kNone;

  bool operator==(const UploaderOptions&) const = default;
};

// Walks the elements from the program name on: an element longer than "-" that starts with
// '-' takes the next element as its value, whatever that looks like; the last element is
// never an option. The name is the element without its first '-', case-sensitive; unknown
// names are skipped with their value, and a later value replaces an earlier one.
UploaderOptions scanOptions(std::span<const std::string_view> arguments, const LogLine& log);

}  // namespace korvo::rtclog_uploader
