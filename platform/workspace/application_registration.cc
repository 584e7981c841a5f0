/*
 * Registers the calling process by writing its bundle identifier to a record named by its process
 * id and start time, and unlinks that record when the registration is destroyed. Because the start
 * time is in the name, a later process that reuses the id never matches the record.
 */
#include "platform/workspace/application_registration.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/runtime_dirs/private_file.h"
#include "platform/workspace/application_records.h"
#include "platform/workspace/process_status.h"

namespace korvo::platform {

FsResult<ApplicationRegistration> ApplicationRegistration::registerCurrentProcess(
    std::string_view bundleIdentifier) {
  if (!isBundleIdentifier(bundleIdentifier)) return FsError{EINVAL, "", "refused bundle identifier"};
  const auto folder = applicationRegistryFolder();
  if (!folder) return folder.error();
  const auto status = readProcessStatus(::getpid());
  if (!status) return FsError{ESRCH, "/proc/self/stat", "no start time for this process"};
  // Readers list this folder and parse each name back with parseProcessKey, so the name must come
  // from processKeyText.
  std::string path = *folder + "/" + processKeyText({::getpid(), status->startTicks});
  // Only this process writes its own record: no lock needed.
  if (auto failed = replacePrivateFile(path, applicationRecordText(bundleIdentifier), Durability::kSessionOnly)) {
    return *failed;
  }
  return ApplicationRegistration(std::move(path));
}

ApplicationRegistration::ApplicationRegistration(ApplicationRegistration&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

ApplicationRegistration::~ApplicationRegistration() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace korvo::platform
