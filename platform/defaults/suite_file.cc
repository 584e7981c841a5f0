#include "platform/defaults/suite_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/defaults/suite_json.h"
#include "platform/defaults/write_fault.h"
#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {
namespace {

// The file's text, or nothing when there is no file.
FsResult<std::optional<std::string>> readText(const std::string& path) {
  auto file = openPrivateFile(path, O_RDONLY);
  if (!file) {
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

std::optional<FsError> writeAll(int fd, std::string_view text, const std::string& path) {
  if (const int injected = takeInjectedWriteFault()) return FsError{injected, path, "write (injected)"};
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return FsError::fromErrno(path, "write");
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<FsError> writeDurably(const std::string& path, std::string_view text) {
  // Whatever a crashed writer left under the name goes first, whatever its mode.
  ::unlink(path.c_str());
  auto file = openPrivateFile(path, O_WRONLY | O_CREAT | O_EXCL);
  if (!file) return file.error();
  if (auto failed = writeAll(file->get(), text, path)) return failed;
  if (::fsync(file->get()) != 0) return FsError::fromErrno(path, "fsync");
  return std::nullopt;
}

std::optional<FsError> syncFolder(const std::string& path) {
  auto folder = openPrivateDirectory(path);
  if (!folder) return folder.error();
  // Some filesystems cannot fsync a folder; the rename is then as durable as it gets.
  if (::fsync(folder->get()) != 0 && errno != EINVAL) return FsError::fromErrno(path, "fsync");
  return std::nullopt;
}

std::optional<FsError> lockExclusively(int fd, const std::string& path) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return FsError::fromErrno(path, "flock");
  }
  return std::nullopt;
}

}  // namespace

FsResult<std::string> SuiteFile::folder() const {
  auto config = configDirectory();
  if (!config) return config.error();
  return privateSubdirectory(*config, "korvo-defaults");
}

FsResult<DefaultsEntries> SuiteFile::read() const {
  auto dir = folder();
  if (!dir) return dir.error();
  auto text = readText(*dir + "/" + suite_name_ + ".json");
  if (!text) return text.error();
  if (!*text) return DefaultsEntries();
  auto suite = parseSuiteJson(**text);
  return suite ? suiteEntries(*suite) : DefaultsEntries();
}

FsResult<DefaultsEntries> SuiteFile::merge(const PendingChanges& changes) const {
  auto dir = folder();
  if (!dir) return dir.error();
  const std::string path = *dir + "/" + suite_name_ + ".json";
  auto lock = openPrivateFile(path + ".lock", O_RDWR | O_CREAT);
  if (!lock) return lock.error();
  if (auto failed = lockExclusively(lock->get(), path + ".lock")) return *failed;

  auto text = readText(path);
  if (!text) return text.error();
  std::optional<rapidjson::Document> suite;
  if (*text) suite = parseSuiteJson(**text);
  const bool damaged = *text && !suite;
  if (!suite) suite.emplace().SetObject();
  applyChanges(*suite, changes);

  const std::string temporary = path + ".tmp";
  if (auto failed = writeDurably(temporary, suiteJsonText(*suite))) {
    ::unlink(temporary.c_str());
    return *failed;
  }
  if (damaged) {
    // Best effort, and by a second link so that readers never find the file missing.
    const std::string aside = path + ".corrupt";
    ::unlink(aside.c_str());
    ::link(path.c_str(), aside.c_str());
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    FsError failed = FsError::fromErrno(path, "rename");
    ::unlink(temporary.c_str());
    return failed;
  }
  if (auto failed = syncFolder(*dir)) return *failed;
  return suiteEntries(*suite);
}

}  // namespace korvo::platform
