/*
 * Reads a process's parent pid from its /proc stat line. process_parent opens and reads the file,
 * and parse_stat_parent takes the field after the state letter. Any failure to open, read or parse
 * gives nullopt.
 */
#include "prompt-hook/process_parent.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "common/unique_fd.h"
#include "prompt-hook/deadline_io.h"

namespace korvo::promptlink {

std::optional<pid_t> parse_stat_parent(std::string_view stat_text) {
  // The last ")" ends the command name, which may itself hold ")" or spaces. In "12 (a) b) S 34"
  // the search lands after "b".
  const size_t close = stat_text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After ")": " <state> <ppid> ..."
  std::string_view rest = stat_text.substr(close + 1);
  // There must be at least four bytes: a space, the state letter, a space and one digit of the
  // parent pid.
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  rest.remove_prefix(3);
  pid_t parent = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  // The number must end the text or be followed by a space, so "34x" is refused.
  if (error != std::errc() || end == rest.data() || (end != rest.data() + rest.size() && *end != ' ')) {
    return std::nullopt;
  }
  return parent;
}

std::optional<pid_t> process_parent(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  Result<std::string> text = read_to_end(fd.get(), 4096);
  if (std::holds_alternative<Failure>(text)) return std::nullopt;
  return parse_stat_parent(std::get<std::string>(text));
}

}  // namespace korvo::promptlink
