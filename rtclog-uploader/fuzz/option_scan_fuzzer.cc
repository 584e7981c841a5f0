// The argument vector a caller starts rtclog_uploader with: any texts, here the input cut at
// its NUL bytes. Whatever the pairing, no logged line may show a secret: an element that
// follows a secret option's name, nor the text after '=' in such a name. Each secret ends in a
// byte no other element holds, so a leak shows as that byte, and a short secret that the line
// shows by chance elsewhere raises no false alarm. A pair with no secret in it is logged as
// given, by the pairing rule written out again here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rtclog-uploader/options.h"

namespace {

constexpr char kSecretEnd = '\x01';

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> elements;
  if (input.empty()) return elements;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    elements.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return elements;
    start = end + 1;
  }
}

// A secret option's name however a caller may spell it: any dashes, then akscrt or sectkn in
// any letter case, maybe more after it.
bool namesSecret(std::string_view element) {
  std::string name(element.substr(std::min(element.find_first_not_of('-'), element.size())));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return name.starts_with("akscrt") || name.starts_with("sectkn");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::erase(input, kSecretEnd);
  std::vector<std::string> elements = splitAtNul(input);

  std::vector<bool> secret(elements.size());
  for (std::size_t j = 0; j < elements.size(); ++j) {
    secret[j] = (j > 0 && namesSecret(elements[j - 1])) ||
                (namesSecret(elements[j]) && elements[j].find('=') != std::string::npos);
  }
  for (std::size_t j = 0; j < elements.size(); ++j) {
    if (secret[j]) elements[j] += kSecretEnd;
  }
  const std::vector<std::string_view> arguments(elements.begin(), elements.end());
  std::vector<std::string> lines;
  korvo::rtclog_uploader::scanOptions(arguments,
                                      [&](std::string_view line) { lines.emplace_back(line); });

  for (const std::string& line : lines) check(line.find(kSecretEnd) == std::string::npos);

  std::size_t next_line = 0;
  for (std::size_t i = 0; i + 1 < arguments.size();) {
    const std::string_view element = arguments[i];
    if (element.size() <= 1 || element.front() != '-') {
      ++i;
      continue;
    }
    check(next_line < lines.size());
    const std::string& line = lines[next_line++];
    const std::string position = "SAT:Arg " + std::to_string(i) + ": ";
    const bool plain = !secret[i] && !namesSecret(element) && !namesSecret(arguments[i + 1]);
    check(plain ? line == position + std::string(element) + " - " + std::string(arguments[i + 1])
                : line.starts_with(position));
    i += 2;
  }
  check(next_line == lines.size());
  return 0;
}
