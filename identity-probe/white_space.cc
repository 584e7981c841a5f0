/*
 * Tests code points for Unicode White_Space and trims them from UTF-8 text, decoding one character
 * at a time at each end with the shared UTF-8 helpers.
 */
#include "identity-probe/white_space.h"

#include <cstddef>

#include "common/utf8.h"

namespace korvo::hostsense {

bool is_white_space(char32_t code) {
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
         code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
         code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

// Steps back over continuation bytes to the lead byte: for "a\xC2\xA0", start goes from 2 to 1,
// the two bytes decode to U+00A0, white space, and are cut, leaving "a".
std::string_view trim_white_space_end(std::string_view text) {
  while (!text.empty()) {
    // Back to the lead byte of the last character.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(utf8_decode(text, start, text.size() - start))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  // The end is trimmed first, then each leading character's length comes from its lead byte.
  text = trim_white_space_end(text);
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(text, 0);
    if (!is_white_space(utf8_decode(text, 0, length))) break;
    text.remove_prefix(length);
  }
  return text;
}

}  // namespace korvo::hostsense
