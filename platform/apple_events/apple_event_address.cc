/*
 * Builds a process's Apple event socket path under the runtime folder's korvo-apple-events
 * subfolder. The two entry points differ only in how they get that folder.
 */
#include "platform/apple_events/apple_event_address.h"

#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {
namespace {

constexpr std::string_view kFolder = "korvo-apple-events";

// The socket's path in `folder`, or the folder's failure.
FsResult<std::string> socketIn(FsResult<std::string> folder, pid_t process) {
  // A failed folder lookup passes its error through unchanged.
  if (!folder) return folder.error();
  // For process 4242 in folder F, this gives F/4242.sock.
  return *folder + "/" + std::to_string(process) + ".sock";
}

}  // namespace

FsResult<std::string> appleEventSocketPath(pid_t process) { return socketIn(runtimeSubdirectory(kFolder), process); }

FsResult<std::string> existingAppleEventSocketPath(pid_t process) {
  return socketIn(existingRuntimeSubdirectory(kFolder), process);
}

}  // namespace korvo::platform
