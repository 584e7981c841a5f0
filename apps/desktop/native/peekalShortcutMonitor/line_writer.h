// How chordwatch writes its lines: the text and "\n" in one write call, so
// the host app never reads half a line. Any thread.
#pragma once

#include <string_view>

namespace korvo::chordwatch {

enum class WriteResult { kWritten, kClosed, kFailed };

// kClosed when the reader is gone (EPIPE; SIGPIPE must be ignored).
WriteResult writeLine(int fd, std::string_view text);

}  // namespace korvo::chordwatch
