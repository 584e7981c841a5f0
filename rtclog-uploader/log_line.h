// Where rtclog_uploader's log lines go: the system log in the program, a recorder in tests.
// Called on the program's single thread.
#pragma once

#include <functional>
#include <string_view>

namespace korvo::rtclog_uploader {

using LogLine = std::function<void(std::string_view line)>;

}  // namespace korvo::rtclog_uploader
