/*
 * Checks a suite name byte by byte before it is used as a file name.
 */
#include "platform/defaults/suite_name.h"

#include <algorithm>

namespace korvo::platform {

bool isValidSuiteName(std::string_view name) {
  constexpr std::size_t kMaxLength = 200;
  // A leading '.' also rules out "." and "..".
  if (name.empty() || name.size() > kMaxLength || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

}  // namespace korvo::platform
