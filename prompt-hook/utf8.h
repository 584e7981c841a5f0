// Strict UTF-8 validation (no overlong forms, surrogates or code points past
// U+10FFFF), used wherever outside text becomes a path, a filter or a proof.
#pragma once

#include <string>
#include <string_view>

#include "prompt-hook/outcome.h"

namespace korvo::promptlink {

bool is_valid_utf8(std::string_view text);

// The path as UTF-8 text, or the failure "non_utf8_path".
Result<std::string> path_to_utf8(std::string_view path);

}  // namespace korvo::promptlink
