// The system log call: one message as one line on standard error, written at once so that
// lines of processes sharing the stream never interleave. Called by programs that log
// through the platform (rtclog_uploader); any thread.
#pragma once

#include <string_view>

namespace korvo::platform {

// The message is written as it stands (no format directives), followed by a newline. When
// standard error's reader has gone the line is lost and nothing else happens: no SIGPIPE.
void NSLog(std::string_view message);

}  // namespace korvo::platform
