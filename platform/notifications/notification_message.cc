/*
 * Turns a notification into the single datagram record that crosses processes and back, refusing
 * anything that would not decode to the same message. Encoding writes the version prefix, one
 * marker byte, the name with a NUL after it, then the object bytes; decoding checks those parts in
 * that order.
 */
#include "platform/notifications/notification_message.h"

namespace korvo::platform {
namespace {

// "v1" NUL, then 'N' name NUL (no object) or 'O' name NUL object. The marker
// keeps "no object" apart from an empty object, which observers filter on.
constexpr std::string_view kVersion{"v1\0", 3};
constexpr char kNoObject = 'N';
constexpr char kWithObject = 'O';

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::optional<std::string> encodeNotificationMessage(const NotificationMessage& message) {
  // Decoding splits the name at the first NUL, so a NUL inside the name or object would change the
  // message; such messages are refused.
  if (message.name.empty() || hasNul(message.name)) return std::nullopt;
  if (message.object && hasNul(*message.object)) return std::nullopt;
  std::string record{kVersion};
  record += message.object ? kWithObject : kNoObject;
  record += message.name;
  record += '\0';
  if (message.object) record += *message.object;
  // Checked on the finished record: a 8000-byte name with a 200-byte object gives 3+1+8000+1+200 =
  // 8205 bytes, over 8192, so it is refused.
  if (record.size() > kMaxNotificationMessageSize) return std::nullopt;
  return record;
}

std::optional<NotificationMessage> decodeNotificationMessage(std::string_view record) {
  if (record.size() > kMaxNotificationMessageSize || !record.starts_with(kVersion)) return std::nullopt;
  record.remove_prefix(kVersion.size());
  if (record.empty()) return std::nullopt;
  const char marker = record.front();
  record.remove_prefix(1);
  const auto nameEnd = record.find('\0');
  // A NUL right after the marker means an empty name, which encoding never writes; npos means the
  // name has no terminator.
  if (nameEnd == 0 || nameEnd == std::string_view::npos) return std::nullopt;
  NotificationMessage message{std::string(record.substr(0, nameEnd)), std::nullopt};
  const std::string_view rest = record.substr(nameEnd + 1);
  switch (marker) {
    case kNoObject:
      // "v1\0Napp\0" decodes to app with no object, while "v1\0Oapp\0" decodes to app with the
      // empty object.
      if (!rest.empty()) return std::nullopt;
      return message;
    case kWithObject:
      if (hasNul(rest)) return std::nullopt;
      message.object = std::string(rest);
      return message;
    default:
      return std::nullopt;
  }
}

}  // namespace korvo::platform
