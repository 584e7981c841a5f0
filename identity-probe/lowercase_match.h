// "Lowercased output contains the pattern" for the detectors' ASCII patterns,
// with the full Unicode lower-case mapping of the output. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvo::hostsense {

// Of the whole lower-case mapping only what can form ASCII letters matters to
// an ASCII pattern: A-Z, the Kelvin sign (to k) and capital I with dot above
// (to i and a combining dot). Every other character maps to non-ASCII text or
// to itself, so it is kept as it is. `text` must be valid UTF-8.
std::string lowercase_for_ascii_match(std::string_view text);

// `pattern` is lowercase ASCII.
bool lowercase_contains(std::string_view text, std::string_view pattern);

}  // namespace korvo::hostsense
