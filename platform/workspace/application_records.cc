/*
 * Formats and parses the small text records of the running-applications registry. Each parser
 * accepts only text of the exact form its formatter writes. Numbers are plain decimal with one
 * spelling each, and bundle identifiers use a fixed character set and length. Every record ends in
 * one newline. The folder helpers name the registry folder under the runtime directory.
 */
#include "platform/workspace/application_records.h"

#include <charconv>

#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {
namespace {

constexpr std::string_view kRegistryFolder = "korvo-apps";
constexpr std::size_t kMaxBundleIdentifier = 255;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Plain decimal: digits only, no sign, no leading zero (so each number has one spelling).
template <typename Number>
std::optional<Number> parseDecimal(std::string_view text) {
  // Example: "0" passes, but "007", "" and "-1" are rejected before from_chars runs.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow fails here; for example, "4294967296" as a uint32 gives result_out_of_range.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string processKeyText(const ProcessKey& key) {
  // Example: pid 42 started at tick 9 gives "42-9".
  return std::to_string(key.processIdentifier) + "-" + std::to_string(key.startTicks);
}

std::optional<ProcessKey> parseProcessKey(std::string_view text) {
  // The split is at the first dash, so a second dash lands in the start part and fails the digit
  // check.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto process = parseDecimal<pid_t>(text.substr(0, dash));
  const auto start = parseDecimal<std::uint64_t>(text.substr(dash + 1));
  // A process id must be positive, so "0-5" is rejected.
  if (!process || *process <= 0 || !start) return std::nullopt;
  return ProcessKey{*process, *start};
}

bool isBundleIdentifier(std::string_view text) {
  if (text.empty() || text.size() > kMaxBundleIdentifier) return false;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !isDigit(c) && c != '.' && c != '-') return false;
  }
  return true;
}

std::string applicationRecordText(std::string_view bundleIdentifier) {
  return std::string(bundleIdentifier) + "\n";
}

std::optional<std::string> parseApplicationRecord(std::string_view text) {
  if (!text.ends_with('\n')) return std::nullopt;
  // Exactly one newline is removed; "a\n\n" leaves "a\n", which fails the identifier check.
  text.remove_suffix(1);
  if (!isBundleIdentifier(text)) return std::nullopt;
  return std::string(text);
}

std::string activationRecordText(const ActivationRecord& record) {
  return processKeyText(record.application) + " " + std::to_string(record.options) + "\n";
}

std::optional<ActivationRecord> parseActivationRecord(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos || !text.ends_with('\n')) return std::nullopt;
  const auto key = parseProcessKey(text.substr(0, space));
  // The length excludes the space and the final newline. Example: "42-9 3\n" has size 7 and the
  // space at 4, so the options text is substr(5, 1), which is "3".
  const auto options = parseDecimal<std::uint32_t>(text.substr(space + 1, text.size() - space - 2));
  if (!key || !options) return std::nullopt;
  return ActivationRecord{*key, *options};
}

FsResult<std::string> applicationRegistryFolder() { return runtimeSubdirectory(kRegistryFolder); }

FsResult<std::string> existingApplicationRegistryFolder() { return existingRuntimeSubdirectory(kRegistryFolder); }

}  // namespace korvo::platform
