/*
 * Runs the program once: scans the options, stops with 0 when no library folder was given, and
 * fills an empty log folder with the default before choosing the action.
 */
#include "rtclog-uploader/uploader.h"

#include <string>

#include "rtclog-uploader/default_log_folder.h"
#include "rtclog-uploader/options.h"
#include "rtclog-uploader/upload_log.h"

namespace korvo::rtclog_uploader {

std::int32_t runUploader(std::span<const std::string_view> arguments, const LogLine& log,
                         const Pause& pause) {
  log("rtclog_uploader upload_log");
  UploaderOptions options = scanOptions(arguments, log);
  if (options.libp.empty()) {
    log("rtclog_uploader LibraryPath was empty!");
    return 0;
  }
  if (options.logp.empty()) options.logp = GetDefaultLogDirPath();
  // Any action other than the upload yields 0 without loading anything, yet the result line is
  // still logged.
  const std::int32_t result =
      options.action == Action::kUploadLog ? HandleActionUploadLog(options, log, pause) : 0;
  log("rtclog_uploader upload_log return:" + std::to_string(result));
  return result;
}

}  // namespace korvo::rtclog_uploader
