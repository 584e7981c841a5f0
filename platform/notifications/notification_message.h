// The record one notification carries between processes: encoded by a poster,
// decoded and checked by every observing process before anything trusts it.
// Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::platform {

// Larger datagrams are refused by the poster and dropped by observers.
inline constexpr std::size_t kMaxNotificationMessageSize = 8192;

struct NotificationMessage {
  std::string name;
  std::optional<std::string> object;

  bool operator==(const NotificationMessage&) const = default;
};

// Empty when the message cannot travel: an empty name, a NUL in the name or
// the object, or a record past kMaxNotificationMessageSize.
std::optional<std::string> encodeNotificationMessage(const NotificationMessage& message);

// Empty for anything but a well-formed record of this version.
std::optional<NotificationMessage> decodeNotificationMessage(std::string_view record);

}  // namespace korvo::platform
