// Makes arbitrary bytes into UTF-8 text, so that every string the defaults store
// keeps can be written as JSON. Called by UserDefaults setters on any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvo::platform {

// Valid UTF-8 comes back unchanged. Each maximal ill-formed subpart (a lone
// continuation byte, a truncated sequence, an overlong form, a surrogate, a value
// above U+10FFFF) becomes one U+FFFD, the usual repair for decoding byte arguments.
std::string repairUtf8(std::string_view bytes);

}  // namespace korvo::platform
