#include "rtclog-uploader/options.h"

#include <algorithm>
#include <utility>

namespace korvo::rtclog_uploader {

namespace {

using TextOption = std::pair<std::string_view, std::string UploaderOptions::*>;

constexpr TextOption kTextOptions[] = {
    {"apid", &UploaderOptions::apid},     {"seid", &UploaderOptions::seid},
    {"ver", &UploaderOptions::ver},       {"delay", &UploaderOptions::delay},
    {"akid", &UploaderOptions::akid},     {"akscrt", &UploaderOptions::akscrt},
    {"sectkn", &UploaderOptions::sectkn}, {"edpt", &UploaderOptions::edpt},
    {"bukt", &UploaderOptions::bukt},     {"logp", &UploaderOptions::logp},
    {"libp", &UploaderOptions::libp},     {"ext", &UploaderOptions::ext},
};

constexpr std::string_view kSecretNames[] = {"akscrt", "sectkn"};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where a secret option's name ends in `element`, however the caller spelled it (any number
// of dashes, any letter case, more text after it); 0 when the element names no secret.
// A misspelled secret is still a secret, so it is masked although the scan ignores it.
std::size_t secretNameEnd(std::string_view element) {
  const std::size_t start = element.find_first_not_of('-');
  if (start == std::string_view::npos) return 0;
  const std::string_view name = element.substr(start);
  for (std::string_view secret : kSecretNames) {
    if (name.size() >= secret.size() &&
        std::equal(secret.begin(), secret.end(), name.begin(),
                   [](char wanted, char given) { return asciiLower(given) == wanted; })) {
      return start + secret.size();
    }
  }
  return 0;
}

// How the element at `index` shows in a log line. A malformed line can pair a secret option's
// name with anything, so what follows the name is masked wherever it stands, and so is the
// rest of an element that spells a name with more after it, as -akscrt=<secret> does.
std::string shownElement(std::span<const std::string_view> arguments, std::size_t index) {
  if (index > 0 && secretNameEnd(arguments[index - 1]) != 0) return std::string(kSecretMask);
  const std::string_view element = arguments[index];
  const std::size_t name_end = secretNameEnd(element);
  if (name_end == 0 || name_end == element.size()) return std::string(element);
  return std::string(element.substr(0, name_end)) + std::string(kSecretMask);
}

void assign(UploaderOptions& options, std::string_view name, std::string_view value) {
  if (name == "action") {
    if (value == kInitAction) {
      options.action = Action::kInit;
    } else if (value == kUploadLogAction) {
      options.action = Action::kUploadLog;
    }
    return;
  }
  for (const auto& [option, member] : kTextOptions) {
    if (name == option) {
      options.*member = std::string(value);
      return;
    }
  }
}

}  // namespace

UploaderOptions scanOptions(std::span<const std::string_view> arguments, const LogLine& log) {
  UploaderOptions options;
  std::size_t i = 0;
  while (i + 1 < arguments.size()) {
    const std::string_view element = arguments[i];
    if (element.size() <= 1 || element.front() != '-') {
      ++i;
      continue;
    }
    const std::string_view value = arguments[i + 1];
    log("SAT:Arg " + std::to_string(i) + ": " + shownElement(arguments, i) + " - " +
        shownElement(arguments, i + 1));
    assign(options, element.substr(1), value);
    i += 2;
  }
  return options;
}

}  // namespace korvo::rtclog_uploader
