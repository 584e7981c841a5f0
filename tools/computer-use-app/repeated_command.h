// "repeat COUNT LINE": the tool's command LINE handled COUNT times in a row,
// as an app that sends a burst of calls at once (the line is read once, so
// a burst of calls with long arguments costs one line on standard input).
// Other lines pass through. Main thread.
#pragma once

#include <functional>
#include <string_view>

namespace korvo::computer_use_app {

using CommandHandler = std::function<bool(std::string_view line)>;

// False once `handle` answers false (the line said quit); a repeat with a
// malformed count says "unknown LINE".
bool handleRepeatedCommand(std::string_view line, const CommandHandler& handle);

}  // namespace korvo::computer_use_app
