// Input Monitoring as the script sees it: the status word, and a request that
// asks the user only while nothing is decided. Any thread.
#pragma once

#include <string_view>

namespace korvo::pressport {

// "granted", "notDetermined" or "denied".
std::string_view inputMonitoringStatus();
bool requestInputMonitoringAccess();

}  // namespace korvo::pressport
