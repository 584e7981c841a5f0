/*
 * Checks the notification record codec from both ends. Encoding a message and decoding it gives
 * the same message back. The encoder refuses names or objects it cannot carry. The decoder refuses
 * byte strings that are not a record it would write itself.
 */
#include "platform/notifications/notification_message.h"

#include <gtest/gtest.h>

#include <string>

namespace korvo::platform {
namespace {

using namespace std::string_literals;

TEST(NotificationMessage, RoundTripKeepsNoObjectApartFromEmptyObject) {
  const NotificationMessage cases[] = {
      {"app.Changed", std::nullopt},
      {"app.Changed", ""},
      {"app.Changed", "app"},
      {"é.ünïcode", "objet \xff raw bytes"},
  };
  for (const auto& message : cases) {
    const auto record = encodeNotificationMessage(message);
    ASSERT_TRUE(record) << message.name;
    EXPECT_EQ(decodeNotificationMessage(*record), message) << message.name;
  }
  // An absent object and an empty one must encode to different records, or the round trip above
  // could not tell them apart.
  EXPECT_NE(encodeNotificationMessage(cases[0]), encodeNotificationMessage(cases[1]));
}

TEST(NotificationMessage, EncodeRefusesWhatCannotTravel) {
  // Both the absent and the empty object are expected to fit with this name, so the last two
  // refused cases each go just one byte past the bound.
  const std::string nameFillingTheRecord(kMaxNotificationMessageSize - 5, 'n');  // 5 bytes of framing
  EXPECT_TRUE(encodeNotificationMessage({nameFillingTheRecord, std::nullopt}));
  EXPECT_TRUE(encodeNotificationMessage({nameFillingTheRecord, ""}));
  const NotificationMessage refused[] = {
      {"", std::nullopt},
      {"a\0b"s, std::nullopt},
      {"a", "x\0y"s},
      {nameFillingTheRecord + "n", std::nullopt},
      {nameFillingTheRecord, "o"},
  };
  for (const auto& message : refused) EXPECT_FALSE(encodeNotificationMessage(message)) << message.name.size();
}

TEST(NotificationMessage, DecodeRefusesMalformedRecords) {
  // In order: empty input, a version with no terminator, a version with nothing after it, another
  // version, a kind byte other than N or O, then body faults; the last has a name that takes the
  // record past the bound.
  const std::string refused[] = {
      ""s,
      "v1"s,
      "v1\0"s,
      "v2\0Nname\0"s,
      "v1\0Xname\0"s,
      "v1\0N\0"s,              // empty name
      "v1\0Nname"s,            // name not terminated
      "v1\0Nname\0extra"s,     // bytes after a record without object
      "v1\0Oname\0ob\0ject"s,  // NUL inside the object
      "v1\0N"s + std::string(kMaxNotificationMessageSize, 'n') + "\0"s,
  };
  for (const auto& record : refused) EXPECT_FALSE(decodeNotificationMessage(record)) << record.size();
}

}  // namespace
}  // namespace korvo::platform
