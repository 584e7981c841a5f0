/*
 * Reads, locks and atomically replaces private files opened through openPrivateFile. A replacement
 * writes the whole text to <path>.tmp, optionally fsyncs it, renames it over the target, then
 * optionally fsyncs the folder. Locks are flock locks on a separate <path>.lock file, taken either
 * blocking or by polling with doubling naps up to a deadline. The lock is advisory, and
 * replacePrivateFile takes none itself.
 */
#include "platform/runtime_dirs/private_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/runtime_dirs/private_open.h"

namespace korvo::platform {
namespace {

std::optional<FsError> writeAll(int fd, std::string_view text, const std::string& path) {
  while (!text.empty()) {
    // A short write continues from where it stopped; EINTR retries the same piece.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return FsError::fromErrno(path, "write");
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<FsError> writeTemporary(const std::string& path, std::string_view text, Durability durability) {
  // Whatever a crashed writer left under the name goes first, whatever its mode.
  ::unlink(path.c_str());
  // O_EXCL after the unlink makes the open fail if something recreated the name in between, rather
  // than writing into it.
  auto file = openPrivateFile(path, O_WRONLY | O_CREAT | O_EXCL);
  if (!file) return file.error();
  if (auto failed = writeAll(file->get(), text, path)) return failed;
  if (durability == Durability::kSynced && ::fsync(file->get()) != 0) return FsError::fromErrno(path, "fsync");
  return std::nullopt;
}

std::optional<FsError> syncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Example: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  auto dir = openPrivateDirectory(folder);
  if (!dir) return dir.error();
  // Some filesystems cannot fsync a folder; the rename is then as durable as it gets.
  if (::fsync(dir->get()) != 0 && errno != EINVAL) return FsError::fromErrno(folder, "fsync");
  return std::nullopt;
}

FsResult<UniqueFd> openLockFile(const std::string& lock_path) {
  return openPrivateFile(lock_path, O_RDWR | O_CREAT);
}

}  // namespace

FsResult<std::optional<std::string>> readPrivateFile(const std::string& path) {
  auto file = openPrivateFile(path, O_RDONLY);
  if (!file) {
    // A missing file is a success holding no text, so callers can tell absence from an empty file.
    if (file.error().code == ENOENT) return std::optional<std::string>();
    return file.error();
  }
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(file->get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return FsError::fromErrno(path, "read");
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(text));
}

FsResult<UniqueFd> lockPrivateFile(const std::string& path) {
  const std::string lock_path = path + ".lock";
  auto lock = openLockFile(lock_path);
  if (!lock) return lock.error();
  // Blocks until no other holder remains, and retries when a signal interrupts the wait.
  while (::flock(lock->get(), LOCK_EX) != 0) {
    if (errno != EINTR) return FsError::fromErrno(lock_path, "flock");
  }
  return std::move(lock).value();
}

FsResult<UniqueFd> lockPrivateFileWithin(const std::string& path, std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  // Short first naps, as most holders are quick; capped so that a waiter
  // comes back soon after a long holder lets go.
  constexpr std::chrono::microseconds kFirstNap{50};
  constexpr std::chrono::microseconds kLongestNap{2000};
  const std::string lock_path = path + ".lock";
  auto lock = openLockFile(lock_path);
  if (!lock) return lock.error();
  const Clock::time_point deadline = Clock::now() + wait;
  // Example with a 5 ms wait: naps of 50, 100, 200, 400, 800 and 1600 µs, then 2000 µs each, the
  // last one cut short to end at the deadline.
  for (std::chrono::microseconds nap = kFirstNap; ::flock(lock->get(), LOCK_EX | LOCK_NB) != 0;
       nap = std::min(nap * 2, kLongestNap)) {
    if (errno != EWOULDBLOCK && errno != EINTR) return FsError::fromErrno(lock_path, "flock");
    const Clock::time_point now = Clock::now();
    // The deadline is checked only after a failed try, so a zero wait still makes one attempt.
    if (now >= deadline) return FsError{ETIMEDOUT, lock_path, "flock: held by another"};
    std::this_thread::sleep_for(std::min<Clock::duration>(nap, deadline - now));
  }
  return std::move(lock).value();
}

std::optional<FsError> replacePrivateFile(const std::string& path, std::string_view text, Durability durability) {
  const std::string temporary = path + ".tmp";
  if (auto failed = writeTemporary(temporary, text, durability)) {
    ::unlink(temporary.c_str());
    return failed;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    FsError failed = FsError::fromErrno(path, "rename");
    ::unlink(temporary.c_str());
    return failed;
  }
  // The folder is synced only after a successful rename, so that the new name entry itself reaches
  // the disk.
  return durability == Durability::kSynced ? syncFolderOf(path) : std::nullopt;
}

}  // namespace korvo::platform
