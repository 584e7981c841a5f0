// The receiver test: only the wireless-microphone receiver passes, and each
// property is read as the test's steps say (Built-In counts only as a number).
#include "apps/desktop/native/pressport/receiver_matching.h"

#include <gtest/gtest.h>

#include <string>

namespace korvo::pressport {
namespace {

using platform::HidDevice;
using platform::HidDeviceId;
using platform::HidProperties;

// This is the baseline that passes isTargetDevice; each row changes one property of a fresh copy.
HidProperties receiverProperties() {
  return {{"VendorID", std::int64_t{11427}},          {"ProductID", std::int64_t{16401}},
          {"PrimaryUsagePage", std::int64_t{12}},     {"PrimaryUsage", std::int64_t{1}},
          {"Product", std::string("Wireless Mic Rx")}, {"Transport", std::string("USB")}};
}

// VendorID, ProductID, PrimaryUsagePage and PrimaryUsage must be numbers equal to the baseline,
// and a missing key fails. Product and Transport must be equal strings, with case and trailing
// blanks mattering. Built-In rejects only as a nonzero number, so -1 fails too, while 0, a boolean
// true or the string "1" are ignored.
TEST(ReceiverMatching, TheDeviceCheckTable) {
  using Change = std::function<void(HidProperties&)>;
  // set and drop turn each row's edit into a closure that applies to the copy the loop makes.
  const auto set = [](const char* key, platform::HidProperty value) -> Change {
    return [key, value](HidProperties& properties) { properties[key] = value; };
  };
  const auto drop = [](const char* key) -> Change {
    return [key](HidProperties& properties) { properties.erase(key); };
  };
  const struct {
    const char* name;
    Change change;
    bool passes;
  } cases[] = {
      {"the receiver", [](HidProperties&) {}, true},
      {"Built-In 0", set("Built-In", std::int64_t{0}), true},
      {"Built-In 1", set("Built-In", std::int64_t{1}), false},
      {"Built-In -1", set("Built-In", std::int64_t{-1}), false},
      {"Built-In as a boolean counts for nothing", set("Built-In", true), true},
      {"Built-In as a string counts for nothing", set("Built-In", std::string("1")), true},
      {"another vendor", set("VendorID", std::int64_t{11428}), false},
      {"vendor as a string", set("VendorID", std::string("11427")), false},
      {"no vendor", drop("VendorID"), false},
      {"another product id", set("ProductID", std::int64_t{16402}), false},
      {"no product id", drop("ProductID"), false},
      {"another usage page", set("PrimaryUsagePage", std::int64_t{1}), false},
      {"usage 2", set("PrimaryUsage", std::int64_t{2}), false},
      {"no usage", drop("PrimaryUsage"), false},
      {"product in lower case", set("Product", std::string("wireless mic rx")), false},
      {"product with a blank after it", set("Product", std::string("Wireless Mic Rx ")), false},
      {"product as a number", set("Product", std::int64_t{1}), false},
      {"Bluetooth", set("Transport", std::string("Bluetooth")), false},
      {"transport in lower case", set("Transport", std::string("usb")), false},
      {"no transport", drop("Transport"), false},
  };
  for (const auto& c : cases) {
    HidProperties properties = receiverProperties();
    c.change(properties);
    EXPECT_EQ(isTargetDevice(HidDevice(HidDeviceId{1}, properties)), c.passes) << c.name;
  }
}

TEST(ReceiverMatching, TheMatchingDictionariesNameTheReceiverAndItsButton) {
  HidProperties expected = receiverProperties();
  // Built-In appears here as the boolean false, unlike the number the device check reads. The
  // button dictionary is usage page 12, usage 233, the pair the listener tests send as presses.
  expected["Built-In"] = false;
  EXPECT_EQ(targetDeviceMatchingDictionary(), expected);
  EXPECT_EQ(volumeIncrementMatchingDictionary(),
            (HidProperties{{"UsagePage", std::int64_t{12}}, {"Usage", std::int64_t{233}}}));
}

}  // namespace
}  // namespace korvo::pressport
