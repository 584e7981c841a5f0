/*
 * Opens files and folders with O_NOFOLLOW, then checks the opened descriptor with fstat, so the
 * checks apply to the very object opened and not to a path that could change. Both refuse another
 * owner, compared with the effective user id, and refuse any group or other permission bit. A
 * refused symbolic link is reported as ELOOP.
 */
#include "platform/runtime_dirs/private_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace korvo::platform {

namespace {

// O_NOFOLLOW reports a symlink as ENOTDIR when O_DIRECTORY is set; lstat tells them apart.
FsError openError(const std::string& path) {
  const int code = errno;
  struct stat st {};
  // The error is rewritten only when lstat confirms a link; a real ENOTDIR or ELOOP from elsewhere
  // in the path keeps its own code and "open".
  if ((code == ENOTDIR || code == ELOOP) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return {ELOOP, path, "refused a symbolic link"};
  }
  return {code, path, "open"};
}

std::optional<FsError> checkOwnerAndMode(const struct stat& st, const std::string& path) {
  if (st.st_uid != ::geteuid()) return FsError{EPERM, path, "refused: owned by another user"};
  if ((st.st_mode & 077) != 0) return FsError{EPERM, path, "refused: open to group or other"};
  return std::nullopt;
}

}  // namespace

FsResult<UniqueFd> openPrivateDirectory(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return openError(path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FsError::fromErrno(path, "fstat");
  if (auto refused = checkOwnerAndMode(st, path)) return *refused;
  return fd;
}

FsResult<UniqueFd> openPrivateFile(const std::string& path, int flags) {
  // O_NONBLOCK so that a FIFO planted under the name cannot stall the open.
  UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (fd.get() < 0) return openError(path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FsError::fromErrno(path, "fstat");
  if (S_ISDIR(st.st_mode)) return FsError{EISDIR, path, "refused: a folder, not a file"};
  if (!S_ISREG(st.st_mode)) return FsError{EINVAL, path, "refused: not a regular file"};
  if (auto refused = checkOwnerAndMode(st, path)) return *refused;
  // The O_NONBLOCK added for the open is removed again unless the caller asked for it, so later
  // reads and writes block as usual.
  if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    return FsError::fromErrno(path, "fcntl");
  }
  return fd;
}

}  // namespace korvo::platform
