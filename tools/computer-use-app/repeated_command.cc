/*
 * Runs a "repeat COUNT LINE" as COUNT handler calls on LINE; any other line goes to the handler
 * once.
 */
#include "tools/computer-use-app/repeated_command.h"

#include <charconv>
#include <string>

#include "tools/support/stdin_commands.h"

namespace korvo::computer_use_app {

bool handleRepeatedCommand(std::string_view line, const CommandHandler& handle) {
  constexpr std::string_view kRepeat = "repeat ";
  if (!line.starts_with(kRepeat)) return handle(line);
  const std::string_view rest = line.substr(kRepeat.size());
  unsigned count = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
  // No digits, an out-of-range count or no following space, as in "repeat 3x ping", make the whole
  // line unknown.
  if (error != std::errc() || end == rest.data() + rest.size() || *end != ' ') {
    tools::say("unknown " + std::string(line));
    return true;
  }
  const std::string_view repeated = rest.substr(static_cast<std::size_t>(end - rest.data()) + 1);
  for (unsigned i = 0; i < count; ++i) {
    // A count of 0 calls nothing and answers true.
    if (!handle(repeated)) return false;
  }
  return true;
}

}  // namespace korvo::computer_use_app
