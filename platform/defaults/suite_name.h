// Which suite names the defaults store accepts; a suite name becomes a file name.
// Called by UserDefaults::suite on any thread.
#pragma once

#include <string_view>

namespace korvo::platform {

// Letters, digits, '.', '_' and '-'; 1 to 200 bytes; no leading '.'.
bool isValidSuiteName(std::string_view name);

}  // namespace korvo::platform
