// The upload action: waits the delay, loads the SDK's framework from the library folder,
// reaches its private upload entry through a class and a selector found by name, and calls
// it once with the seven texts. Called by runUploader on the program's single thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "rtclog-uploader/log_line.h"
#include "rtclog-uploader/options.h"
#include "rtclog-uploader/upload_delay.h"

namespace korvo::rtclog_uploader {

inline constexpr std::string_view kFrameworkFileName = "ZeltRTCSdk.framework";
inline constexpr std::string_view kClassName = "ZeltRtcEngineImpl";
inline constexpr std::string_view kUploadLogPrivateSelector = "getUploadLogPrivate";

// The framework's upload entry: apid, akid, akscrt, sectkn, edpt, bukt and logp.
using UploadLogPrivate = std::int32_t (*)(const char*, const char*, const char*, const char*,
                                          const char*, const char*, const char*);

// The entry's result when it was called; 0 after any failure on the way, each logged. A line
// that shows the framework's path masks a secret the library folder carries, as the option
// line did. The framework's code stays mapped after the bundle is unloaded: the upload may
// have left work running in it.
std::int32_t HandleActionUploadLog(const UploaderOptions& options, const LogLine& log,
                                   const Pause& pause);

}  // namespace korvo::rtclog_uploader
