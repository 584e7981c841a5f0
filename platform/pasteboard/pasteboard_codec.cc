/*
 * Encodes pasteboard contents and the separate change count as text, and decodes them back.
 * Decoding refuses anything but the exact bytes encoding would produce. Reader consumes the text
 * from the front, and each decode fails on the first mismatch or on leftover bytes.
 */
#include "platform/pasteboard/pasteboard_codec.h"

#include <charconv>
#include <string>

namespace korvo::platform {
namespace {

constexpr std::string_view kMagic = "korvo-pasteboard 3";

// Writes the number in decimal, then the separator.
void appendNumber(std::string& out, std::int64_t value, char after) {
  out += std::to_string(value);
  out += after;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // A decimal number followed by `after`, written as encoding writes it: no leading zeros
  // and no "-0", so that a file has one form only.
  template <typename T>
  std::optional<T> number(char after) {
    T value{};
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    // Comparing the consumed text with to_string of the value rejects "007" and "-0". An end at
    // the text's end means the separator is missing. Example: "12 x" gives 12 and leaves "x".
    if (error != std::errc() || end == rest_.data() + rest_.size() || *end != after ||
        rest_.substr(0, static_cast<std::size_t>(end - rest_.data())) != std::to_string(value)) {
      return std::nullopt;
    }
    // The +1 consumes the separator as well.
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()) + 1);
    return value;
  }

  std::optional<std::string_view> bytes(std::size_t count) {
    // Lengths come from the file, so a count past the remaining text fails rather than reading out
    // of range.
    if (count > rest_.size()) return std::nullopt;
    std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }

  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

// One item holding type "t" with data "written", under count 5, encodes as "korvo-pasteboard 3 5
// 1\n1\n1 7\ntwritten\n".
std::string encodePasteboardItems(const PasteboardContents& contents) {
  std::string out(kMagic);
  out += ' ';
  appendNumber(out, contents.changeCount, ' ');
  appendNumber(out, static_cast<std::int64_t>(contents.items.size()), '\n');
  for (const PasteboardItem& item : contents.items) {
    appendNumber(out, static_cast<std::int64_t>(item.representations.size()), '\n');
    for (const auto& [type, data] : item.representations) {
      appendNumber(out, static_cast<std::int64_t>(type.size()), ' ');
      appendNumber(out, static_cast<std::int64_t>(data.size()), '\n');
      out += type;
      out += data;
      out += '\n';
    }
  }
  return out;
}

std::optional<PasteboardContents> decodePasteboardItems(std::string_view text) {
  Reader reader(text);
  if (!reader.literal(kMagic) || !reader.literal(" ")) return std::nullopt;
  const auto changeCount = reader.number<std::int64_t>(' ');
  const auto itemCount = reader.number<std::size_t>('\n');
  if (!changeCount || !itemCount) return std::nullopt;
  PasteboardContents contents{*changeCount, {}};
  std::vector<PasteboardItem>& items = contents.items;
  for (std::size_t i = 0; i < *itemCount; ++i) {
    const auto count = reader.number<std::size_t>('\n');
    if (!count) return std::nullopt;
    // The item is added before its representations are read, so a count of zero still yields one
    // empty item.
    PasteboardItem& item = items.emplace_back();
    for (std::size_t j = 0; j < *count; ++j) {
      const auto typeLength = reader.number<std::size_t>(' ');
      const auto dataLength = reader.number<std::size_t>('\n');
      if (!typeLength || !dataLength) return std::nullopt;
      const auto type = reader.bytes(*typeLength);
      const auto data = reader.bytes(*dataLength);
      // The data may itself hold newlines, since its length and not a delimiter bounds it; the
      // newline after it must still be present.
      if (!type || !data || !reader.literal("\n")) return std::nullopt;
      item.representations.emplace_back(*type, *data);
    }
  }
  // Trailing bytes make the file invalid, so each file that decodes has exactly one encoding.
  if (!reader.done()) return std::nullopt;
  return contents;
}

std::string encodeChangeCount(std::int64_t count) {
  std::string out;
  appendNumber(out, count, '\n');
  return out;
}

// The count file is one number and a newline, nothing else: "42\n" reads 42, while "42" and
// "042\n" read nothing.
std::optional<std::int64_t> decodeChangeCount(std::string_view text) {
  Reader reader(text);
  const auto count = reader.number<std::int64_t>('\n');
  if (!count || !reader.done()) return std::nullopt;
  return count;
}

}  // namespace korvo::platform
