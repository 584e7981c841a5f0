#include "platform/apple_events/apple_event_wire.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

namespace korvo::platform {
namespace {

std::shared_ptr<NSAppleEventDescriptor> portDescriptor(std::uint32_t name) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &name, sizeof name);
  return NSAppleEventDescriptor::descriptorWithDescriptorType(kTypeMachPort, bytes);
}

std::shared_ptr<NSAppleEventDescriptor> rendezvousEvent(std::uint32_t portName) {
  auto target = NSAppleEventDescriptor::descriptorWithProcessIdentifier(4321);
  auto event = NSAppleEventDescriptor::appleEventWithEventClass(fourCharCode("KCUA"), fourCharCode("PiPB"), *target,
                                                                kAutoGenerateReturnID, kAnyTransactionID);
  event->setAttributeDescriptor(portDescriptor(portName), kKeyReplyPortAttribute);
  event->setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(-7), kKeyErrorNumber);
  return event;
}

TEST(AppleEventWire, AnEventCrossesWithItsPortRenamedForTheReceiver) {
  const auto event = rendezvousEvent(33);
  EXPECT_EQ(event->targetProcessIdentifier(), 4321);
  EXPECT_GT(event->returnID(), 0) << "a generated return id";
  const auto wire = encodeAppleEvent(*event);
  ASSERT_TRUE(wire);
  EXPECT_EQ(wire->portNames, std::vector<std::uint32_t>{33});

  const std::uint32_t received[] = {9};
  const auto decoded = decodeAppleEvent(wire->bytes, received, ::getpid());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->eventClass(), fourCharCode("KCUA"));
  EXPECT_EQ(decoded->eventID(), fourCharCode("PiPB"));
  EXPECT_EQ(decoded->returnID(), event->returnID());
  EXPECT_EQ(decoded->transactionID(), kAnyTransactionID);
  EXPECT_EQ(decoded->targetProcessIdentifier(), ::getpid());
  const auto port = decoded->attributeDescriptorForKeyword(kKeyReplyPortAttribute);
  ASSERT_TRUE(port);
  EXPECT_EQ(port->descriptorType(), kTypeMachPort);
  EXPECT_EQ(port->int32Value(), 9);
  EXPECT_EQ(decoded->paramDescriptorForKeyword(kKeyErrorNumber)->int32Value(), -7);
}

TEST(AppleEventWire, OnlyTheCanonicalFormIsRead) {
  const auto wire = *encodeAppleEvent(*rendezvousEvent(33));
  const std::uint32_t one[] = {9};
  const std::uint32_t two[] = {9, 10};
  // Offsets: magic 4, class 4, id 4, return id 2, transaction 4, then the
  // attribute count (2) and the first keyword.
  constexpr std::size_t kReturnID = 12, kAttributeCount = 18, kPortIndex = 32;
  std::string returnIDGenerate = wire.bytes;
  returnIDGenerate[kReturnID] = returnIDGenerate[kReturnID + 1] = '\xFF';
  std::string manyAttributes = wire.bytes;
  manyAttributes[kAttributeCount] = 33;
  std::string portOutOfOrder = wire.bytes;
  portOutOfOrder[kPortIndex] = 1;
  const struct {
    const char* name;
    std::string bytes;
    std::span<const std::uint32_t> names;
  } cases[] = {
      {"as written", wire.bytes, one},
      {"nothing", "", one},
      {"another magic", "KAE2" + wire.bytes.substr(4), one},
      {"trailing bytes", wire.bytes + "x", one},
      {"cut short", wire.bytes.substr(0, wire.bytes.size() - 1), one},
      {"a return id to generate", returnIDGenerate, one},
      {"too many attributes", manyAttributes, one},
      {"a port named out of order", portOutOfOrder, two},
      {"a right missing", wire.bytes, {}},
      {"a right left over", wire.bytes, two},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeAppleEvent(c.bytes, c.names, 1) != nullptr, std::string(c.name) == "as written") << c.name;
  }
}

TEST(AppleEventWire, KeywordsComeInOrderAndPortsHoldFourBytes) {
  auto target = NSAppleEventDescriptor::descriptorWithProcessIdentifier(1);
  auto event = NSAppleEventDescriptor::appleEventWithEventClass(1, 2, *target, 5, 0);
  event->setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(1), fourCharCode("aaaa"));
  event->setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(2), fourCharCode("bbbb"));
  std::string swapped = encodeAppleEvent(*event)->bytes;
  const std::size_t first = swapped.find("aaaa"), second = swapped.find("bbbb");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  swapped.replace(first, 4, "bbbb");
  EXPECT_FALSE(decodeAppleEvent(swapped, {}, 1)) << "a keyword twice";
  swapped.replace(second, 4, "aaaa");
  EXPECT_FALSE(decodeAppleEvent(swapped, {}, 1)) << "keywords out of order";

  const std::uint8_t three[] = {1, 2, 3};
  event->setAttributeDescriptor(NSAppleEventDescriptor::descriptorWithDescriptorType(kTypeMachPort, three),
                                kKeyReplyPortAttribute);
  EXPECT_FALSE(encodeAppleEvent(*event)) << "a port descriptor of three bytes";
  EXPECT_FALSE(encodeAppleEvent(*target)) << "no event";
}

}  // namespace
}  // namespace korvo::platform
