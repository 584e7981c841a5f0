#include "platform/system_log/system_log.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace korvo::platform {

void NSLog(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::string_view rest = line;
  // One write in practice; the loop only finishes what a signal or a full pipe cut short.
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written > 0) {
      rest.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd writable{STDERR_FILENO, POLLOUT, 0};
      ::poll(&writable, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      return;  // nowhere left to report it
    }
  }
}

}  // namespace korvo::platform
