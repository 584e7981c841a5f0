// The messages between a process's global event monitors and the input
// server, one text record per sequenced packet: monitor requests and their
// answers, and the events the server hands out. Pure functions, any thread;
// the decoder takes bytes from another process and trusts none of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/window_server/event.h"

namespace korvo::platform {

// Client to server: "add mask=0x<hex>", "remove id=<decimal>".
struct AddMonitorRequest {
  std::uint64_t mask = 0;
  friend bool operator==(const AddMonitorRequest&, const AddMonitorRequest&) = default;
};
struct RemoveMonitorRequest {
  std::uint64_t id = 0;
  friend bool operator==(const RemoveMonitorRequest&, const RemoveMonitorRequest&) = default;
};
// Server to client: "added id=<decimal>", "refused", and
// "event type=<decimal> keyCode=<decimal> flags=0x<hex>".
struct MonitorAdded {
  std::uint64_t id = 0;
  friend bool operator==(const MonitorAdded&, const MonitorAdded&) = default;
};
struct MonitorRefused {
  friend bool operator==(const MonitorRefused&, const MonitorRefused&) = default;
};
struct InputEventMessage {
  EventType type = EventType::kKeyDown;
  std::uint16_t keyCode = 0;
  std::uint64_t modifierFlags = 0;
  friend bool operator==(const InputEventMessage&, const InputEventMessage&) = default;
};

using InputMessage =
    std::variant<AddMonitorRequest, RemoveMonitorRequest, MonitorAdded, MonitorRefused, InputEventMessage>;

// The longest record either side sends; longer packets are refused.
inline constexpr std::size_t kMaxInputMessageSize = 128;

std::string encodeInputMessage(const InputMessage& message);

// Only the exact form the encoder writes: decimal numbers without leading
// zeros, hexadecimal in lower case without them, each within its field's
// range, single spaces, nothing after the record. Nothing for anything else.
std::optional<InputMessage> decodeInputMessage(std::string_view record);

InputEventMessage inputEventMessageOf(const Event& event);
Event eventOf(const InputEventMessage& message);

}  // namespace korvo::platform
