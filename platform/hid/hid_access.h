// Input Monitoring: whether this application may listen to (or post) input
// events, and the request that asks the user. Any thread.
#pragma once

namespace korvo::platform {

enum class HidRequestType { kPostEvent = 0, kListenEvent = 1 };
enum class HidAccessType { kGranted = 0, kDenied = 1, kUnknown = 2 };

// Without a test's setting: granted when this user can read an input device
// of the machine (/dev/input/event*), denied otherwise; Linux asks nobody.
HidAccessType hidCheckAccess(HidRequestType type);
// Asks the user; answers whether access is granted afterwards.
bool hidRequestAccess(HidRequestType type);

}  // namespace korvo::platform
