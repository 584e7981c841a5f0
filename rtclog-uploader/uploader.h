// rtclog_uploader from its argument vector to its result: the start line, the option scan,
// the default log folder and the chosen action. main returns the result, of which the system
// keeps the low 8 bits as the exit status. Program's single thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "rtclog-uploader/log_line.h"
#include "rtclog-uploader/upload_delay.h"

namespace korvo::rtclog_uploader {

// The upload entry's result when it was called; 0 on every other path. `log` takes every line
// the program writes; `pause` waits out the upload's delay.
std::int32_t runUploader(std::span<const std::string_view> arguments, const LogLine& log,
                         const Pause& pause);

}  // namespace korvo::rtclog_uploader
