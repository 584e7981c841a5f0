/*
 * Turns the HID listen-event access check into the script's three status words, and asks the user
 * for access only while that check still answers unknown.
 */
#include "apps/desktop/native/pressport/input_monitoring.h"

#include "platform/hid/hid_access.h"

namespace korvo::pressport {
namespace {

using platform::HidAccessType;
using platform::HidRequestType;

}  // namespace

std::string_view inputMonitoringStatus() {
  switch (platform::hidCheckAccess(HidRequestType::kListenEvent)) {
    case HidAccessType::kGranted:
      return "granted";
    case HidAccessType::kUnknown:
      return "notDetermined";
    // Every access value other than granted or unknown reads as "denied".
    default:
      return "denied";
  }
}

bool requestInputMonitoringAccess() {
  const HidAccessType status = platform::hidCheckAccess(HidRequestType::kListenEvent);
  // Only an undecided status prompts; a decided one is answered from the check alone, so a refusal
  // is never asked again here.
  if (status == HidAccessType::kUnknown) return platform::hidRequestAccess(HidRequestType::kListenEvent);
  return status == HidAccessType::kGranted;
}

}  // namespace korvo::pressport
