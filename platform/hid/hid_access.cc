#include "platform/hid/hid_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/hid/hid_system.h"

namespace korvo::platform {
namespace {

// Reading input events on Linux takes read access to an event device node.
HidAccessType realAccess() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error)) {
    if (!entry.path().filename().string().starts_with("event")) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return HidAccessType::kGranted;
    }
  }
  return HidAccessType::kDenied;
}

}  // namespace

HidAccessType hidCheckAccess(HidRequestType) {
  if (auto setting = HidSystem::shared().accessSetting()) return *setting;
  return realAccess();
}

// No prompt exists on Linux: the answer is the access there is.
bool hidRequestAccess(HidRequestType) {
  if (auto setting = HidSystem::shared().requestSetting()) return *setting;
  return realAccess() == HidAccessType::kGranted;
}

}  // namespace korvo::platform
