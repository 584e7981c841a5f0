/*
 * Appends a newline to the text and hands both to one write call, retrying only when a signal
 * interrupts that call.
 */
#include "apps/desktop/native/peekalShortcutMonitor/line_writer.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace korvo::chordwatch {

WriteResult writeLine(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  for (;;) {
    if (::write(fd, line.data(), line.size()) >= 0) return WriteResult::kWritten;
    if (errno == EPIPE) return WriteResult::kClosed;
    if (errno != EINTR) return WriteResult::kFailed;
  }
}

}  // namespace korvo::chordwatch
