/*
 * Describes the receiver twice from the same constants: as property dictionaries a HID manager
 * matches devices against, and as a check run on each device object. The listener applies the
 * check to devices the manager reports, so a device counts only when every compared property
 * agrees. A missing property, or one holding another type, fails its comparison rather than
 * raising.
 */
#include "apps/desktop/native/pressport/receiver_matching.h"

#include <string>

namespace korvo::pressport {
namespace {

namespace keys = platform::hid_keys;
using platform::HidProperty;

const std::int64_t* numberOf(const platform::HidDevice& device, std::string_view key) {
  const HidProperty* value = device.property(key);
  // std::get_if gives null when the property holds a string or anything but a 64-bit integer, so a
  // wrong type reads the same as a missing one.
  return value ? std::get_if<std::int64_t>(value) : nullptr;
}

bool numberEquals(const platform::HidDevice& device, std::string_view key, std::int64_t expected) {
  const std::int64_t* number = numberOf(device, key);
  return number != nullptr && *number == expected;
}

bool stringEquals(const platform::HidDevice& device, std::string_view key, std::string_view expected) {
  const HidProperty* value = device.property(key);
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  return text != nullptr && *text == expected;
}

}  // namespace

platform::HidProperties targetDeviceMatchingDictionary() {
  // Built-In is asked to be false here, while isTargetDevice also accepts a device with no
  // Built-In property at all.
  return {
      {std::string(keys::kVendorId), kReceiverVendorId},
      {std::string(keys::kProductId), kReceiverProductId},
      {std::string(keys::kBuiltIn), false},
      {std::string(keys::kPrimaryUsagePage), std::int64_t{kConsumerPage}},
      {std::string(keys::kPrimaryUsage), std::int64_t{kConsumerControlUsage}},
      {std::string(keys::kProduct), std::string(kReceiverProduct)},
      {std::string(keys::kTransport), std::string(kReceiverTransport)},
  };
}

platform::HidProperties volumeIncrementMatchingDictionary() {
  return {
      {std::string(keys::kUsagePage), std::int64_t{kConsumerPage}},
      {std::string(keys::kUsage), std::int64_t{kVolumeIncrementUsage}},
  };
}

bool isTargetDevice(const platform::HidDevice& device) {
  const std::int64_t* builtInNumber = numberOf(device, keys::kBuiltIn);
  // Only a nonzero number marks the device as built in; a missing property or a non-number leaves
  // builtIn false, so the device can still match.
  const bool builtIn = builtInNumber != nullptr && *builtInNumber != 0;
  // The && chain stops at the first failed comparison, so later properties are not read once one
  // differs.
  return numberEquals(device, keys::kVendorId, kReceiverVendorId) &&
         numberEquals(device, keys::kProductId, kReceiverProductId) && !builtIn &&
         numberEquals(device, keys::kPrimaryUsagePage, kConsumerPage) &&
         numberEquals(device, keys::kPrimaryUsage, kConsumerControlUsage) &&
         stringEquals(device, keys::kProduct, kReceiverProduct) &&
         stringEquals(device, keys::kTransport, kReceiverTransport);
}

// A set, so a device listed twice is counted once; with no devices, or none matching, the result
// is empty.
std::set<platform::HidDeviceId> currentTargetDeviceIdentifiers(const platform::HidManager& manager) {
  std::set<platform::HidDeviceId> receivers;
  for (const auto& device : manager.copyDevices()) {
    if (isTargetDevice(*device)) receivers.insert(device->id());
  }
  return receivers;
}

}  // namespace korvo::pressport
