/*
 * Builds failure words from errno: the step name, ": ", then the strerror text.
 */
#include "prompt-hook/outcome.h"

#include <cstring>

namespace korvo::promptlink {

Failure system_failure(const char* what, int error_number) {
  return Failure{std::string(what) + ": " + std::strerror(error_number)};
}

}  // namespace korvo::promptlink
