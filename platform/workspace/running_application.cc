/*
 * Reads the registry of running applications. Each record file is named by a process id and start
 * time, and is believed only while /proc says that very process is live. Lookups by bundle
 * identifier, by process id and of the frontmost activation all pass through fromRecord for that
 * check. Activation writes one shared frontmost record under a file lock, naming the process key
 * and the options.
 */
#include "platform/workspace/running_application.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/runtime_dirs/private_file.h"
#include "platform/workspace/process_status.h"

namespace korvo::platform {
namespace {

std::string pathIn(const std::string& folder, std::string_view name) { return folder + "/" + std::string(name); }

}  // namespace

std::optional<RunningApplication> RunningApplication::fromRecord(const std::string& folder, const ProcessKey& key) {
  const std::string path = pathIn(folder, processKeyText(key));
  // Liveness is decided before the file is read, so a stale record is removed without being read
  // or parsed.
  switch (processLiveness(key.processIdentifier, key.startTicks)) {
    case ProcessLiveness::kGone:
      ::unlink(path.c_str());
      return std::nullopt;
    case ProcessLiveness::kUnknown:
      return std::nullopt;  // asked again by the next reader
    case ProcessLiveness::kLive:
      break;
  }
  const auto text = readPrivateFile(path);
  // A failed read and a read that yields no text both drop the record but leave the file in place.
  if (!text || !text.value()) return std::nullopt;
  auto bundleIdentifier = parseApplicationRecord(**text);
  if (!bundleIdentifier) return std::nullopt;
  return RunningApplication(key, std::move(*bundleIdentifier));
}

std::vector<RunningApplication> RunningApplication::runningApplicationsWithBundleIdentifier(
    std::string_view bundleIdentifier) {
  std::vector<RunningApplication> found;
  const auto folder = existingApplicationRegistryFolder();
  if (!folder) return found;
  DIR* directory = ::opendir(folder->c_str());
  if (directory == nullptr) return found;
  while (const dirent* entry = ::readdir(directory)) {
    // Names that are no process key, such as "." and "..", are skipped.
    const auto key = parseProcessKey(entry->d_name);
    if (!key) continue;
    auto application = fromRecord(*folder, *key);
    if (application && application->bundleIdentifier() == bundleIdentifier) found.push_back(std::move(*application));
  }
  ::closedir(directory);
  // Sorts by start time, then by id. For example, keys 900-50 and 120-70 put process 900 first,
  // because it started at tick 50.
  std::sort(found.begin(), found.end(), [](const RunningApplication& a, const RunningApplication& b) {
    return std::pair(a.key_.startTicks, a.key_.processIdentifier) <
           std::pair(b.key_.startTicks, b.key_.processIdentifier);
  });
  return found;
}

std::optional<RunningApplication> RunningApplication::runningApplicationWithProcessIdentifier(
    pid_t processIdentifier) {
  const auto folder = existingApplicationRegistryFolder();
  const auto status = readProcessStatus(processIdentifier);
  // The key uses the start time /proc reports now, so a record left by an earlier process with
  // this id never matches. A zombie is refused before any record is read.
  if (!folder || !status || !status->isRunning()) return std::nullopt;
  return fromRecord(*folder, {processIdentifier, status->startTicks});
}

bool RunningApplication::isTerminated() const {
  return processLiveness(key_.processIdentifier, key_.startTicks) == ProcessLiveness::kGone;
}

bool RunningApplication::activateWithOptions(std::uint32_t options) const {
  if (isTerminated()) return false;
  const auto folder = applicationRegistryFolder();
  if (!folder) return false;
  const std::string path = pathIn(*folder, kFrontmostRecordName);
  // Any application may activate another: writers take turns.
  const auto lock = lockPrivateFile(path);
  return lock && !replacePrivateFile(path, activationRecordText({key_, options}), Durability::kSessionOnly);
}

std::optional<Activation> frontmostActivation() {
  const auto folder = existingApplicationRegistryFolder();
  if (!folder) return std::nullopt;
  const auto text = readPrivateFile(pathIn(*folder, kFrontmostRecordName));
  if (!text || !text.value()) return std::nullopt;
  const auto activation = parseActivationRecord(**text);
  if (!activation) return std::nullopt;
  // The activated process is checked as any record is. If it has gone, its application record may
  // be unlinked, but the frontmost record stays.
  auto application = RunningApplication::fromRecord(*folder, activation->application);
  if (!application) return std::nullopt;
  return Activation{std::move(*application), activation->options};
}

}  // namespace korvo::platform
