// Paths as UTF-8 text: a path that becomes part of a proof or a filter must be
// valid UTF-8 (common/utf8.h).
#pragma once

#include <string>
#include <string_view>

#include "prompt-hook/outcome.h"

namespace korvo::promptlink {

// The path as UTF-8 text, or the failure "non_utf8_path".
Result<std::string> path_to_utf8(std::string_view path);

}  // namespace korvo::promptlink
