// Test-only control of the HID stand-in, for unit tests and the test control
// addon, never production code: devices attached and detached, reports
// pushed, how opens go, what Input Monitoring answers, and what managers did.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/hid/hid_access.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/hid_manager.h"

namespace korvo::platform::testing {

// Every manager hears of it (open and scheduled ones through their matching
// callback).
HidDeviceId attachHidDevice(HidProperties properties);
// False when no such device is attached.
bool detachHidDevice(HidDeviceId id);
// One report of the control (usagePage, usage) of an attached device, to
// every open manager (only those that seized it, when one did).
bool pushHidValue(HidDeviceId id, std::uint32_t usagePage, std::uint32_t usage,
                  std::int64_t integerValue, HidReturn result = kHidSuccess);

// Waits until every callback queued so far for an open manager has run on
// its loop (or gone with it).
void flushHidDeliveries();

enum class HidOpenOutcome { kSucceed, kFail, kHang };
// How the next opens go; a hanging open waits for releaseHangingHidOpens.
void setHidOpenOutcome(HidOpenOutcome outcome);
void releaseHangingHidOpens(HidReturn answer);
std::size_t hangingHidOpenCount();
// False: unopened managers see no device (the default shows them).
void setHidDevicesVisibleBeforeOpen(bool visible);

// The options of every open() since the last reset, in order.
std::vector<std::uint32_t> hidOpenOptionsSeen();
// The device and input-value matching of the last open(); nothing before one.
std::optional<std::pair<HidProperties, HidProperties>> lastHidOpenMatching();
std::size_t openHidManagerCount();
std::size_t seizingHidManagerCount();

// What checks answer until reset; a request while kUnknown asks the user,
// who grants when `requestGrants` is set.
void setInputMonitoringAccess(HidAccessType access, bool requestGrants = false);
int inputMonitoringRequestCount();

// Detaches every device, fails hanging opens, and forgets settings and records.
void resetHid();

}  // namespace korvo::platform::testing
