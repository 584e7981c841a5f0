#include "platform/apple_events/apple_event_address.h"

#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {
namespace {

constexpr std::string_view kFolder = "korvo-apple-events";

std::string socketName(pid_t process) { return "/" + std::to_string(process) + ".sock"; }

}  // namespace

FsResult<std::string> appleEventSocketPath(pid_t process) {
  auto runtime = runtimeDirectory();
  if (!runtime) return runtime.error();
  auto folder = privateSubdirectory(*runtime, kFolder);
  if (!folder) return folder.error();
  return *folder + socketName(process);
}

FsResult<std::string> existingAppleEventSocketPath(pid_t process) {
  auto runtime = existingRuntimeDirectory();
  if (!runtime) return runtime.error();
  auto folder = existingPrivateSubdirectory(*runtime, kFolder);
  if (!folder) return folder.error();
  return *folder + socketName(process);
}

}  // namespace korvo::platform
