// The parent of a process as the kernel reports it in /proc/<pid>/stat.
// Header-only so that small executables need no shared library for it; any
// thread.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace korvo {

// The parent id from the text of a /proc/<pid>/stat file. The command name in
// field 2 may hold spaces and parentheses, so fields are split after the last ")".
inline std::optional<pid_t> parse_stat_parent(std::string_view stat_text) {
  const size_t close = stat_text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After ")": " <state> <ppid> ..."
  std::string_view rest = stat_text.substr(close + 1);
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  rest.remove_prefix(3);
  pid_t parent = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  if (error != std::errc() || end == rest.data() || (end != rest.data() + rest.size() && *end != ' ')) {
    return std::nullopt;
  }
  return parent;
}

// None when there is no such process (a zombie still has its parent) or /proc
// cannot be read.
inline std::optional<pid_t> process_parent(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  // The line is far shorter: its only text field is a 15-byte command name.
  constexpr size_t kLimit = 4096;
  std::string text;
  char chunk[1024];
  while (text.size() < kLimit) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
  return parse_stat_parent(text);
}

}  // namespace korvo
