/*
 * Lowercases only what can become ASCII letters and copies every other byte, so a substring search
 * with an ASCII pattern matches as it would under full lowercasing.
 */
#include "identity-probe/lowercase_match.h"

namespace korvo::hostsense {

std::string lowercase_for_ascii_match(std::string_view text) {
  constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";            // U+212A
  constexpr std::string_view kCapitalIWithDotAbove = "\xC4\xB0";       // U+0130
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      lower.push_back(static_cast<char>(c - 'A' + 'a'));
      ++i;
    } else if (text.substr(i, kKelvinSign.size()) == kKelvinSign) {
      // A Kelvin sign followed by "VM" thus reads as "kvm" and matches that pattern.
      lower.push_back('k');
      i += kKelvinSign.size();
    } else if (text.substr(i, kCapitalIWithDotAbove.size()) == kCapitalIWithDotAbove) {
      // Two input bytes become three here.
      lower.append("i\xCC\x87");  // U+0069 U+0307
      i += kCapitalIWithDotAbove.size();
    } else {
      lower.push_back(c);
      ++i;
    }
  }
  return lower;
}

bool lowercase_contains(std::string_view text, std::string_view pattern) {
  return lowercase_for_ascii_match(text).find(pattern) != std::string::npos;
}

}  // namespace korvo::hostsense
