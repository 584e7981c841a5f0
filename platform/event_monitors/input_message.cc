/*
 * Turns the monitor messages into one-line text records and back, and converts between input
 * events and their message form. The encoder visits the variant and writes each field as "
 * name=value", in decimal or in lower-case hexadecimal. The decoder matches a leading keyword,
 * then walks a Reader over the rest of the record. Each field must come in order, and the record
 * must end exactly after the last one. Any deviation, including a record longer than
 * kMaxInputMessageSize, yields nothing rather than a partial message.
 */
#include "platform/event_monitors/input_message.h"

#include <charconv>
#include <limits>

namespace korvo::platform {
namespace {

// Lets std::visit take one lambda per alternative; the deduction guide below lets Overloaded{...}
// be built without naming the lambda types.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// Sixteen characters hold any 64-bit value in base 16, so to_chars cannot run out of room. It
// writes lower-case digits without leading zeros, e.g. 4096 gives "0x1000" and 0 gives "0x0".
std::string hex(std::uint64_t value) {
  char digits[16];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
  return "0x" + std::string(digits, end);
}

// Reads the record field by field, each "name=value" after one space.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  // Consumes `expected` only when the remaining text starts with it, so a failed match leaves the
  // position unchanged.
  bool word(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // Reads " name=value" and leaves the position just past the value. The character check refuses
  // signs, upper case and any other stray byte. The leading-zero check keeps a lone "0" but
  // refuses "01". from_chars then refuses values out of T's range, e.g. keyCode=65536 for a 16-bit
  // T.
  template <typename T>
  std::optional<T> field(std::string_view name, bool hexadecimal) {
    if (!word(" ") || !word(name) || !word("=") || (hexadecimal && !word("0x"))) return std::nullopt;
    // The value runs to the next space, or to the end of the record when no space follows.
    const std::size_t length = rest_.find(' ') == std::string_view::npos ? rest_.size() : rest_.find(' ');
    const std::string_view digits = rest_.substr(0, length);
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    for (char c : digits) {
      const bool ok = (c >= '0' && c <= '9') || (hexadecimal && c >= 'a' && c <= 'f');
      if (!ok) return std::nullopt;
    }
    T value{};
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hexadecimal ? 16 : 10);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // The position advances only after the whole field has passed every check.
    rest_.remove_prefix(length);
    return value;
  }

  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Wraps the message only when the reader has consumed the whole record, so a trailing space,
// newline or NUL after an otherwise valid record refuses it.
template <typename Message>
std::optional<InputMessage> ending(Reader& reader, Message message) {
  if (!reader.atEnd()) return std::nullopt;
  return InputMessage(message);
}

}  // namespace

std::string encodeInputMessage(const InputMessage& message) {
  return std::visit(
      Overloaded{
          [](const AddMonitorRequest& add) { return "add mask=" + hex(add.mask); },
          [](const RemoveMonitorRequest& remove) { return "remove id=" + decimal(remove.id); },
          [](const MonitorAdded& added) { return "added id=" + decimal(added.id); },
          [](const MonitorRefused&) { return std::string("refused"); },
          [](const InputEventMessage& event) {
            return "event type=" + decimal(static_cast<std::uint32_t>(event.type)) +
                   " keyCode=" + decimal(event.keyCode) + " flags=" + hex(event.modifierFlags);
          },
      },
      message);
}

std::optional<InputMessage> decodeInputMessage(std::string_view record) {
  // The length limit is checked first, so overlong input is never scanned.
  if (record.size() > kMaxInputMessageSize) return std::nullopt;
  Reader reader(record);
  if (reader.word("refused")) return ending(reader, MonitorRefused{});
  // "added" must be tried before "add", because the shorter word is its prefix. Matching "add"
  // first would send "added id=1" to the mask field and refuse it.
  if (reader.word("added")) {
    const auto id = reader.field<std::uint64_t>("id", false);
    return id ? ending(reader, MonitorAdded{*id}) : std::nullopt;
  }
  if (reader.word("add")) {
    const auto mask = reader.field<std::uint64_t>("mask", true);
    return mask ? ending(reader, AddMonitorRequest{*mask}) : std::nullopt;
  }
  if (reader.word("remove")) {
    const auto id = reader.field<std::uint64_t>("id", false);
    return id ? ending(reader, RemoveMonitorRequest{*id}) : std::nullopt;
  }
  if (reader.word("event")) {
    const auto type = reader.field<std::uint32_t>("type", false);
    // Each field is read only if the one before it succeeded, which enforces the order type,
    // keyCode, flags. One missing or out-of-range field leaves flags empty and refuses the record.
    const auto keyCode = type ? reader.field<std::uint16_t>("keyCode", false) : std::nullopt;
    const auto flags = keyCode ? reader.field<std::uint64_t>("flags", true) : std::nullopt;
    if (!flags) return std::nullopt;
    return ending(reader, InputEventMessage{static_cast<EventType>(*type), *keyCode, *flags});
  }
  return std::nullopt;
}

InputEventMessage inputEventMessageOf(const Event& event) {
  return {event.type, event.keyCode, event.modifierFlags};
}

// Only type, keyCode and modifier flags cross the socket, so every other member of the rebuilt
// Event keeps whatever its default construction gives it.
Event eventOf(const InputEventMessage& message) {
  Event event;
  event.type = message.type;
  event.keyCode = message.keyCode;
  event.modifierFlags = message.modifierFlags;
  return event;
}

}  // namespace korvo::platform
