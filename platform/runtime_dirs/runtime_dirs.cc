#include "platform/runtime_dirs/runtime_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

namespace korvo::platform {
namespace {

// Relative values are ignored, as the XDG base-directory rules ask.
const char* absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::optional<FsError> makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return FsError::fromErrno(path, "mkdir");
  return std::nullopt;
}

FsResult<std::string> ensurePrivateDirectory(const std::string& path) {
  if (auto failed = makeDirectory(path)) return *failed;
  auto opened = openPrivateDirectory(path);
  if (!opened) return opened.error();
  return path;
}

FsResult<std::string> passwdHome() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  const int code = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return FsError{code != 0 ? code : ENOENT, "", "no home folder for this user"};
  }
  return std::string(found->pw_dir);
}

bool isEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

FsResult<std::string> runtimeDirectory() {
  if (const char* runtime = absoluteEnv("XDG_RUNTIME_DIR")) return ensurePrivateDirectory(runtime);
  return ensurePrivateDirectory("/tmp/korvo-" + std::to_string(::geteuid()));
}

FsResult<std::string> configDirectory() {
  std::string path;
  if (const char* config = absoluteEnv("XDG_CONFIG_HOME")) {
    path = config;
  } else if (const char* home = absoluteEnv("HOME")) {
    path = std::string(home) + "/.config";
  } else {
    auto home_from_passwd = passwdHome();
    if (!home_from_passwd) return home_from_passwd.error();
    path = *home_from_passwd + "/.config";
  }
  if (auto failed = makeDirectory(path)) return *failed;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FsError::fromErrno(path, "stat");
  if (!S_ISDIR(st.st_mode)) return FsError{ENOTDIR, path, "not a folder"};
  return path;
}

FsResult<std::string> privateSubdirectory(const std::string& base, std::string_view name) {
  if (!isEntryName(name)) return FsError{EINVAL, base, "refused folder name"};
  return ensurePrivateDirectory(base + "/" + std::string(name));
}

}  // namespace korvo::platform
