// A HID device as the HID manager reports it: an identity that stays the same
// while the device is attached, and the properties of its registry entry
// (numbers, booleans, strings) under the platform's key names. Immutable
// value shared by reference; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace korvo::platform {

using HidProperty = std::variant<std::int64_t, bool, std::string>;
using HidProperties = std::map<std::string, HidProperty, std::less<>>;

// Property keys of a device's registry entry.
namespace hid_keys {
inline constexpr std::string_view kVendorId = "VendorID";
inline constexpr std::string_view kProductId = "ProductID";
inline constexpr std::string_view kBuiltIn = "Built-In";
inline constexpr std::string_view kPrimaryUsagePage = "PrimaryUsagePage";
inline constexpr std::string_view kPrimaryUsage = "PrimaryUsage";
inline constexpr std::string_view kProduct = "Product";
inline constexpr std::string_view kTransport = "Transport";
// Keys of an input-value matching dictionary.
inline constexpr std::string_view kUsagePage = "UsagePage";
inline constexpr std::string_view kUsage = "Usage";
}  // namespace hid_keys

enum class HidDeviceId : std::uint64_t {};

class HidDevice {
 public:
  HidDevice(HidDeviceId id, HidProperties properties)
      : id_(id), properties_(std::move(properties)) {}

  HidDeviceId id() const { return id_; }
  // Nothing when the entry has no such property.
  const HidProperty* property(std::string_view key) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? nullptr : &it->second;
  }

 private:
  HidDeviceId id_;
  HidProperties properties_;
};

using HidDeviceRef = std::shared_ptr<const HidDevice>;

// One report of one control: the element names the control (usage page and
// usage) and the device it belongs to.
struct HidElement {
  std::uint32_t usagePage = 0;
  std::uint32_t usage = 0;
  HidDeviceRef device;
};

struct HidValue {
  HidElement element;
  std::int64_t integerValue = 0;
};

}  // namespace korvo::platform
