#include "apps/desktop/native/pipdeck/presentation_key.h"

#include <cstdint>

namespace korvo::pipdeck {
namespace {

// The length of the UTF-8 sequence that `lead` opens and the smallest code
// point it may encode (shorter forms are invalid); 0 for a byte that opens none.
struct SequenceShape {
  std::size_t length;
  char32_t minimum;
};

SequenceShape shapeOf(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0};
  if ((lead & 0xE0) == 0xC0) return {2, 0x80};
  if ((lead & 0xF0) == 0xE0) return {3, 0x800};
  if ((lead & 0xF8) == 0xF0) return {4, 0x10000};
  return {0, 0};
}

}  // namespace

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const SequenceShape shape = shapeOf(lead);
    char32_t point = shape.length == 1 ? lead : lead & (0x7F >> shape.length);
    bool valid = shape.length > 0 && i + shape.length <= text.size();
    for (std::size_t k = 1; valid && k < shape.length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      point = (point << 6) | (next & 0x3F);
    }
    valid = valid && point >= shape.minimum && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
    if (!valid) {
      ++units;
      ++i;
      continue;
    }
    units += point >= 0x10000 ? 2 : 1;
    i += shape.length;
  }
  return units;
}

std::optional<std::string> presentationKey(std::string_view providerID,
                                           std::string_view presentationID) {
  if (providerID.empty() || presentationID.empty()) return std::nullopt;
  std::string key = std::to_string(utf16Length(providerID));
  key += ':';
  key += providerID;
  key += presentationID;
  return key;
}

}  // namespace korvo::pipdeck
