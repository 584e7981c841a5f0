// Any argument list (the input split at NUL bytes): parsing never fails
// badly, every usage message is one of the three forms, and a chord chosen is
// the one the last --key named.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "apps/desktop/native/peekalShortcutMonitor/monitor_options.h"

using namespace korvo::chordwatch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    arguments.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  const ParsedCommandLine parsed = parseOptions(arguments);
  if (const auto* usage = std::get_if<UsageExit>(&parsed); usage && usage->message) {
    const std::string_view message = *usage->message;
    if (message != "Missing value for --key" && !message.starts_with("Unsupported --key: ") &&
        !message.starts_with("Unknown argument: ")) {
      std::abort();
    }
  }
  if (const auto* options = std::get_if<MonitorOptions>(&parsed)) {
    std::string_view lastKey;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
      if (arguments[i] == "--key") lastKey = arguments[++i];
    }
    if (lastKey != rawValue(options->key)) std::abort();
  }
  return 0;
}
