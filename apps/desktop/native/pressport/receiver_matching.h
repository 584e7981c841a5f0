// Which HID device is the wireless-microphone receiver, and which of its
// controls is the button: the matching dictionaries handed to the HID manager
// and the receiver test the listener applies itself. Pure; any thread.
#pragma once

#include <cstdint>
#include <set>

#include "platform/hid/hid_device.h"
#include "platform/hid/hid_manager.h"

namespace korvo::pressport {

inline constexpr std::int64_t kReceiverVendorId = 11427;   // 0x2CA3
inline constexpr std::int64_t kReceiverProductId = 16401;  // 0x4011
inline constexpr std::uint32_t kConsumerPage = 12;
inline constexpr std::uint32_t kConsumerControlUsage = 1;
inline constexpr std::uint32_t kVolumeIncrementUsage = 233;  // 0xE9: the receiver's button
inline constexpr const char* kReceiverProduct = "Wireless Mic Rx";
inline constexpr const char* kReceiverTransport = "USB";

platform::HidProperties targetDeviceMatchingDictionary();
platform::HidProperties volumeIncrementMatchingDictionary();

// The properties are read in a fixed order and any failed step answers false.
// Built-In counts only when it is a number.
bool isTargetDevice(const platform::HidDevice& device);

// The receivers among the manager's devices.
std::set<platform::HidDeviceId> currentTargetDeviceIdentifiers(const platform::HidManager& manager);

}  // namespace korvo::pressport
