/*
 * Copies the path into an owned string only once it passes `is_valid_utf8`.
 */
#include "prompt-hook/utf8.h"

namespace korvo::promptlink {

Result<std::string> path_to_utf8(std::string_view path) {
  if (!is_valid_utf8(path)) return Failure{"non_utf8_path"};
  return std::string(path);
}

}  // namespace korvo::promptlink
