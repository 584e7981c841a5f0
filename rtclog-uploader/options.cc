#include "rtclog-uploader/options.h"

#include <utility>

#include "rtclog-uploader/secret_mask.h"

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

// How the element at `index` shows in a log line. A malformed line can pair a secret option's
// name with anything, so what follows the name is masked wherever it stands, and so is the
// rest of an element that spells a name with more after it, as -akscrt=<secret> does.
std::string shownElement(std::span<const std::string_view> arguments, std::size_t index) {
  if (index > 0 && secretNameEnd(arguments[index - 1]) != 0) return std::string(kSecretMask);
  return maskCarriedSecret(arguments[index], arguments[index]);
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
