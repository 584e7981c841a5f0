/*
 * Builds FsError values from the current errno and turns them into one log line, joined with
 * colons.
 */
#include "platform/runtime_dirs/fs_result.h"

#include <cerrno>
#include <cstring>

namespace korvo::platform {

FsError FsError::fromErrno(const std::string& path, const char* what) {
  const int code = errno;  // before anything here can allocate
  return {code, path, what};
}

std::string FsError::message() const { return path + ": " + what + ": " + std::strerror(code); }

}  // namespace korvo::platform
