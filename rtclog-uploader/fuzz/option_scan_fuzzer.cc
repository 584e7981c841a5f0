// The argument vector a caller starts rtclog_uploader with: any texts, here the input cut at
// its NUL bytes. Each logged line is checked against the pairing rule, written out again here,
// and a secret option's value must never show, however the option is spelled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rtclog-uploader/options.h"

namespace {

using korvo::rtclog_uploader::kSecretMask;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string_view> splitAtNul(std::string_view input) {
  std::vector<std::string_view> elements;
  if (input.empty()) return elements;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    elements.push_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return elements;
    start = end + 1;
  }
}

// The element as it should appear in its line: as given, unless it spells a secret option
// (dashes, then akscrt or sectkn in any case) with more after the name.
std::string expectedOption(std::string_view element, bool& secret) {
  std::string lowered(element);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  const std::size_t dashes = lowered.find_first_not_of('-');
  const std::string_view name =
      dashes == std::string::npos ? std::string_view() : std::string_view(lowered).substr(dashes);
  secret = name.starts_with("akscrt") || name.starts_with("sectkn");
  if (!secret || name.size() == 6) return std::string(element);
  return std::string(element.substr(0, dashes + 6)) + std::string(kSecretMask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> arguments =
      splitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> lines;
  korvo::rtclog_uploader::scanOptions(arguments,
                                      [&](std::string_view line) { lines.emplace_back(line); });

  std::size_t next_line = 0;
  for (std::size_t i = 0; i + 1 < arguments.size();) {
    const std::string_view element = arguments[i];
    if (element.size() <= 1 || element.front() != '-') {
      ++i;
      continue;
    }
    bool secret = false;
    const std::string option = expectedOption(element, secret);
    const std::string value = secret ? std::string(kSecretMask) : std::string(arguments[i + 1]);
    check(next_line < lines.size());
    check(lines[next_line++] == "SAT:Arg " + std::to_string(i) + ": " + option + " - " + value);
    i += 2;
  }
  check(next_line == lines.size());
  return 0;
}
