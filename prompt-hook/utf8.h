// Paths as UTF-8 text; the strict validation of common/utf8.h is used wherever
// outside text becomes a path, a filter or a proof.
#pragma once

#include <string>
#include <string_view>

#include "common/utf8.h"
#include "prompt-hook/outcome.h"

namespace korvo::promptlink {

// The path as UTF-8 text, or the failure "non_utf8_path".
Result<std::string> path_to_utf8(std::string_view path);

}  // namespace korvo::promptlink
