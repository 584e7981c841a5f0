/*
 * Builds the default log folder from the home folder. A `HOME` set to an empty string still wins,
 * because only an unset variable makes `getenv` return null and fall back to the user database.
 */
#include "rtclog-uploader/default_log_folder.h"

#include <cstdlib>
#include <utility>

#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::rtclog_uploader {

std::string GetDefaultLogDirPath() {
  std::string home;
  if (const char* variable = std::getenv("HOME")) {
    home = variable;
  } else if (auto from_passwd = platform::passwdHomeDirectory()) {
    home = std::move(*from_passwd);
  }
  return home + "/Documents/" + "Zelt_RTC_Log/";
}

}  // namespace korvo::rtclog_uploader
