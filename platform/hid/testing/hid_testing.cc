/*
 * Thin free functions that forward each test control to the one shared HidSystem. Two of them do
 * more than forward: the public open-outcome enum is translated into the internal one, and the
 * open records are narrowed to what tests ask for (the options alone, or the last open's
 * matching).
 */
#include "platform/hid/testing/hid_testing.h"

#include <utility>

#include "platform/hid/hid_system.h"

namespace korvo::platform::testing {
namespace {

HidSystem& hid() { return HidSystem::shared(); }

// Both enums have the same three outcomes; the return after the switch covers kSucceed and any
// value outside the enumerators.
HidOpenBehavior behaviorOf(HidOpenOutcome outcome) {
  switch (outcome) {
    case HidOpenOutcome::kFail:
      return HidOpenBehavior::kFail;
    case HidOpenOutcome::kHang:
      return HidOpenBehavior::kHang;
    case HidOpenOutcome::kSucceed:
      break;
  }
  return HidOpenBehavior::kSucceed;
}

}  // namespace

HidDeviceId attachHidDevice(HidProperties properties) { return hid().attach(std::move(properties)); }
bool detachHidDevice(HidDeviceId id) { return hid().detach(id); }
bool pushHidValue(HidDeviceId id, std::uint32_t usagePage, std::uint32_t usage,
                  std::int64_t integerValue, HidReturn result) {
  return hid().pushValue(id, usagePage, usage, integerValue, result);
}
void flushHidDeliveries() { hid().flushDeliveries(); }
void setHidOpenOutcome(HidOpenOutcome outcome) { hid().setOpenBehavior(behaviorOf(outcome)); }
void releaseHangingHidOpens(HidReturn answer) { hid().releaseHangingOpens(answer); }
std::size_t hangingHidOpenCount() { return hid().hangingOpenCount(); }
void setHidDevicesVisibleBeforeOpen(bool visible) { hid().setDevicesVisibleBeforeOpen(visible); }

std::vector<std::uint32_t> hidOpenOptionsSeen() {
  std::vector<std::uint32_t> options;
  // The options of every recorded open, in call order since the last reset.
  for (const HidOpenRecord& record : hid().opensSeen()) options.push_back(record.options);
  return options;
}

std::optional<std::pair<HidProperties, HidProperties>> lastHidOpenMatching() {
  const auto opens = hid().opensSeen();
  if (opens.empty()) return std::nullopt;
  // Both matchings come from the same, most recent open, including one that failed or is still
  // hanging.
  return std::pair{opens.back().deviceMatching, opens.back().inputValueMatching};
}

std::size_t openHidManagerCount() { return hid().openManagerCount(false); }
// Counts only managers that are both open and seized.
std::size_t seizingHidManagerCount() { return hid().openManagerCount(true); }

void setInputMonitoringAccess(HidAccessType access, bool requestGrants) {
  // Always stores a value; the setting goes back to none only through resetHid.
  hid().setAccess(access, requestGrants);
}
int inputMonitoringRequestCount() { return hid().requestCount(); }
void resetHid() { hid().reset(); }

}  // namespace korvo::platform::testing
