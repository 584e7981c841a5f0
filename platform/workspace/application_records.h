// The running-applications registry on disk: one record per registered
// process in <runtime folder>/korvo-apps/, named after the process (its id
// and start time) and holding its bundle identifier, and the record of the
// active application. Records are written by other processes of this user,
// so every name and text read back is checked. Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

// One process, told from a later one with the same id by its start time.
struct ProcessKey {
  pid_t processIdentifier = 0;
  std::uint64_t startTicks = 0;

  friend bool operator==(const ProcessKey&, const ProcessKey&) = default;
};

// "<pid>-<start ticks>", both in plain decimal.
std::string processKeyText(const ProcessKey& key);
std::optional<ProcessKey> parseProcessKey(std::string_view text);

// Letters, digits, '.' and '-', 1 to 255 of them.
bool isBundleIdentifier(std::string_view text);

// A process record's text: the bundle identifier and a newline.
std::string applicationRecordText(std::string_view bundleIdentifier);
std::optional<std::string> parseApplicationRecord(std::string_view text);

// The name of the active application's record; never a process key.
inline constexpr std::string_view kFrontmostRecordName = "frontmost";

struct ActivationRecord {
  ProcessKey application;
  std::uint32_t options = 0;
};

// The active application's record: "<process key> <options>\n".
std::string activationRecordText(const ActivationRecord& record);
std::optional<ActivationRecord> parseActivationRecord(std::string_view text);

// The registry folder, created private when missing, or (for readers) only
// when it exists.
FsResult<std::string> applicationRegistryFolder();
FsResult<std::string> existingApplicationRegistryFolder();

}  // namespace korvo::platform
