/*
 * Checks the record format in both directions. Each case must encode to its exact text and decode
 * back to an equal message, and each near-miss text must decode to nothing.
 */
#include "platform/event_monitors/input_message.h"

#include <gtest/gtest.h>

#include <string>

namespace korvo::platform {
namespace {

TEST(InputMessage, EachRecordReadsBackAsWritten) {
  // The cases sit at the edges of each field: mask 0 as "0x0", the largest 64-bit id and flags,
  // and the largest 32-bit type and 16-bit keyCode.
  const struct {
    InputMessage message;
    const char* text;
  } cases[] = {
      {AddMonitorRequest{0x200000a}, "add mask=0x200000a"},
      {AddMonitorRequest{0}, "add mask=0x0"},
      {RemoveMonitorRequest{18446744073709551615u}, "remove id=18446744073709551615"},
      {MonitorAdded{1}, "added id=1"},
      {MonitorRefused{}, "refused"},
      {InputEventMessage{EventType::kFlagsChanged, 55, 0x100108}, "event type=12 keyCode=55 flags=0x100108"},
      {InputEventMessage{static_cast<EventType>(4294967295u), 65535, 0xffffffffffffffff},
       "event type=4294967295 keyCode=65535 flags=0xffffffffffffffff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeInputMessage(c.message), c.text);
    EXPECT_EQ(decodeInputMessage(c.text), c.message) << c.text;
  }
}

TEST(InputMessage, AnythingButTheExactFormIsRefused) {
  // Each text breaks one rule: a wrong keyword or case, a missing or malformed field, a leading
  // zero, upper-case hex, a doubled space, a value one past its type's range, fields out of order,
  // or anything after the record.
  const char* const refused[] = {
      "",
      "refused ",
      "Refused",
      "add mask=0x",
      "add mask=1000",
      "add mask=0x01000",
      "add mask=0x1000A",
      "add  mask=0x1000",
      "add mask=0x10000000000000000",
      "added id=01",
      "added id=-1",
      "added id=+1",
      "added id=18446744073709551616",
      "added id=1 ",
      "remove id=",
      "event type=12 keyCode=55",
      "event type=12 keyCode=65536 flags=0x0",
      "event type=4294967296 keyCode=1 flags=0x0",
      "event keyCode=55 type=12 flags=0x0",
      "event type=12 keyCode=55 flags=0x0 extra=1",
      "added id=1\n",
  };
  for (const char* text : refused) {
    EXPECT_EQ(decodeInputMessage(text), std::nullopt) << '"' << text << '"';
  }
  // Built with an explicit length so the NUL byte is part of the record; the decoder sees it as
  // extra text after the record and refuses it.
  EXPECT_EQ(decodeInputMessage(std::string("refused\0", 8)), std::nullopt);
  EXPECT_EQ(decodeInputMessage(std::string("add mask=0x1000\0", 16)), std::nullopt);
  // 209 bytes is over kMaxInputMessageSize, so this is refused on length alone.
  EXPECT_EQ(decodeInputMessage("added id=" + std::string(200, '1')), std::nullopt);
}

}  // namespace
}  // namespace korvo::platform
