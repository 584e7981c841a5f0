#include "platform/workspace/process_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <variant>

#include "common/unique_fd.h"

namespace korvo::platform {
namespace {

// Fields after the command name: the state is the first, the start time the 20th.
constexpr int kStartTimeField = 19;

// The next space-separated field of `rest`, which loses it and its separator.
std::string_view nextField(std::string_view& rest) {
  const std::size_t end = rest.find(' ');
  const std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return field;
}

}  // namespace

std::optional<ProcessStatus> parseProcessStat(std::string_view text) {
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos || text.substr(close).size() < 2 || text[close + 1] != ' ') {
    return std::nullopt;
  }
  std::string_view rest = text.substr(close + 2);
  const std::string_view state = nextField(rest);
  // The kernel's states are letters: R, S, D, Z, t, ...
  if (state.size() != 1 || !((state[0] >= 'A' && state[0] <= 'Z') || (state[0] >= 'a' && state[0] <= 'z'))) {
    return std::nullopt;
  }
  std::string_view start;
  for (int field = 1; field <= kStartTimeField; ++field) {
    if (rest.empty()) return std::nullopt;
    start = nextField(rest);
  }
  ProcessStatus status{state[0], 0};
  const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), status.startTicks);
  if (error != std::errc{} || end != start.data() + start.size() || start.empty()) return std::nullopt;
  return status;
}

namespace {

// The status, or the errno that kept /proc from giving it (EIO for a line it
// did not write).
std::variant<ProcessStatus, int> askProcessStatus(pid_t process) {
  if (process <= 0) return ESRCH;
  const std::string path = "/proc/" + std::to_string(process) + "/stat";
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  // One read: the kernel hands the whole line at once, and it is far shorter than this.
  char buffer[1024];
  ssize_t got = 0;
  do {
    got = ::read(fd.get(), buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  const auto status = parseProcessStat({buffer, static_cast<std::size_t>(got)});
  if (!status) return EIO;
  return *status;
}

}  // namespace

std::optional<ProcessStatus> readProcessStatus(pid_t process) {
  const auto asked = askProcessStatus(process);
  const auto* status = std::get_if<ProcessStatus>(&asked);
  return status ? std::optional(*status) : std::nullopt;
}

ProcessLiveness processLiveness(pid_t process, std::uint64_t startTicks) {
  const auto asked = askProcessStatus(process);
  if (const auto* status = std::get_if<ProcessStatus>(&asked)) {
    return status->isRunning() && status->startTicks == startTicks ? ProcessLiveness::kLive : ProcessLiveness::kGone;
  }
  // ESRCH: it ended between the open and the read.
  const int error = std::get<int>(asked);
  return error == ENOENT || error == ESRCH ? ProcessLiveness::kGone : ProcessLiveness::kUnknown;
}

}  // namespace korvo::platform
