/*
 * Reads one line from a descriptor, then checks it into an account: read_account_line gathers the
 * bytes, and account_from_line tests size and UTF-8, decodes the JSON, and trims and bounds the
 * decoded text.
 */
#include "identity-probe/account_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "common/utf8.h"
#include "identity-probe/account_json.h"
#include "identity-probe/white_space.h"

namespace korvo::hostsense {

std::optional<std::string> read_account_line(int fd) {
  std::string line;
  char buffer[MAX_LINE_BYTES + 1];
  while (line.size() <= MAX_LINE_BYTES && line.find('\n') == std::string::npos) {
    // Asking only for the room left caps the line at MAX_LINE_BYTES + 1 bytes; 1025 bytes without
    // a line feed end the loop and fail the size check later.
    const ssize_t got = ::read(fd, buffer, sizeof buffer - line.size());
    if (got > 0) {
      line.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno == EBADF) {
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking input still blocks the read, as a line is awaited.
      pollfd readable{fd, POLLIN, 0};
      ::poll(&readable, 1, -1);
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  if (const std::size_t end = line.find('\n'); end != std::string::npos) line.resize(end + 1);
  return line;
}

std::optional<std::string> account_from_line(std::string_view line) {
  if (line.empty() || line.size() > MAX_LINE_BYTES || !is_valid_utf8(line)) return std::nullopt;
  const std::optional<std::string> decoded = account_from_json(trim_white_space_end(line));
  if (!decoded) return std::nullopt;
  const std::string_view account = trim_white_space(*decoded);
  if (account.empty() || account.size() > MAX_ACCOUNT_BYTES ||
      account.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(account);
}

}  // namespace korvo::hostsense
