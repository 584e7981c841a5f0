/*
 * Builds card keys by prefixing the provider id with its UTF-16 length, counted straight from
 * UTF-8.
 */
#include "apps/desktop/native/pipdeck/presentation_key.h"

#include "common/utf8.h"

namespace korvo::pipdeck {

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t illFormed = 1;
    const std::size_t length = utf8_sequence_length(text, i, &illFormed);
    // Four-byte sequences lie beyond the basic plane: a surrogate pair.
    units += length == 4 ? 2 : 1;
    // Ill-formed bytes are skipped by the count the call reports and counted as one unit.
    i += length != 0 ? length : illFormed;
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
