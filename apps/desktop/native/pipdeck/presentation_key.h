// The key of a card in the presentation host's collections, made from its
// provider id and presentation id. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::pipdeck {

// The number of UTF-16 code units `text` (UTF-8) takes; each maximal
// ill-formed part counts as one unit, the replacement character it becomes.
std::size_t utf16Length(std::string_view text);

// The provider id's UTF-16 length in decimal, a colon, the provider id, the
// presentation id; none when either id is empty. The length prefix keeps
// ("ab", "c") and ("a", "bc") apart.
std::optional<std::string> presentationKey(std::string_view providerID,
                                           std::string_view presentationID);

}  // namespace korvo::pipdeck
