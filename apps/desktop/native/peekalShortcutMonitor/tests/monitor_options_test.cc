/*
 * Checks parseOptions against a table of command lines, each reduced to a single text outcome. The
 * table fixes the rules. `--key` takes the next argument verbatim, even if it looks like a flag,
 * and the last `--key` wins. Help is decided where it occurs, so an unknown argument before it is
 * reported but one after it is not. A valid key in any position yields to `--request-permission`,
 * while a bad or missing key value is still a usage error.
 */
#include "apps/desktop/native/peekalShortcutMonitor/monitor_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo::chordwatch {
namespace {

// What a command line comes to, as text: "key <raw value>", "permission",
// "help", or "usage: <message>".
std::string outcome(const std::vector<std::string_view>& arguments) {
  const ParsedCommandLine parsed = parseOptions(arguments);
  // A usage result with no message stands for help. Any other usage result carries its error text.
  if (const auto* options = std::get_if<MonitorOptions>(&parsed)) return "key " + std::string(rawValue(options->key));
  if (std::holds_alternative<RequestPermission>(parsed)) return "permission";
  const auto& usage = std::get<UsageExit>(parsed);
  return usage.message ? "usage: " + *usage.message : "help";
}

TEST(MonitorOptions, TheCommandLineTable) {
  const struct {
    std::vector<std::string_view> arguments;
    const char* outcome;
  } cases[] = {
      {{}, "usage: Missing value for --key"},
      {{"--key"}, "usage: Missing value for --key"},
      {{"--key", "CommandBothSides"}, "key CommandBothSides"},
      {{"--key", "ControlBothSides"}, "key ControlBothSides"},
      {{"--key", "OptionBothSides", "--key", "ShiftBothSides"}, "key ShiftBothSides"},
      {{"--key", "commandbothsides"}, "usage: Unsupported --key: commandbothsides"},
      {{"--key", "--help"}, "usage: Unsupported --key: --help"},
      {{"--key", "Nope", "--help"}, "usage: Unsupported --key: Nope"},
      {{"--key", "CommandBothSides", "--key"}, "usage: Missing value for --key"},
      {{"-h"}, "help"},
      {{"--help", "--bogus"}, "help"},
      {{"--bogus", "--help"}, "usage: Unknown argument: --bogus"},
      {{"--key", "CommandBothSides", "-x"}, "usage: Unknown argument: -x"},
      {{""}, "usage: Unknown argument: "},
      {{"--request-permission"}, "permission"},
      {{"--request-permission", "--key", "OptionBothSides"}, "permission"},
      {{"--key", "OptionBothSides", "--request-permission"}, "permission"},
      {{"--request-permission", "--key", "Nope"}, "usage: Unsupported --key: Nope"},
      {{"--request-permission", "--key"}, "usage: Missing value for --key"},
      {{"--request-permission", "-h"}, "help"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Each argument is shown in brackets, so an empty argument is still visible in a failure
    // message.
    for (auto argument : c.arguments) shown += " [" + std::string(argument) + "]";
    EXPECT_EQ(outcome(c.arguments), c.outcome) << shown;
  }
}

}  // namespace
}  // namespace korvo::chordwatch
