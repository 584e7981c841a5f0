/*
 * Finds and prepares the user's runtime and config folders and named subfolders beneath them. Each
 * comes in a creating form, which makes a missing folder with mode 0700, and an existing-only
 * form, which fails instead. The runtime folder and subfolders are then checked as private through
 * openPrivateDirectory, while the config folder only has to exist as a folder. The home folder
 * comes from HOME or, failing that, the password database.
 */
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

// What a lookup does about a folder that is not there yet.
enum class Missing { kCreate, kFail };

std::optional<FsError> makeDirectory(const std::string& path, Missing missing) {
  // EEXIST is no error here: whatever is under the name is judged by the check that follows.
  if (missing == Missing::kCreate && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return FsError::fromErrno(path, "mkdir");
  }
  return std::nullopt;
}

FsResult<std::string> privateDirectory(const std::string& path, Missing missing) {
  if (auto failed = makeDirectory(path, missing)) return *failed;
  auto opened = openPrivateDirectory(path);
  if (!opened) return opened.error();
  // Only the path is returned; the opened descriptor serves just for the check.
  return path;
}

bool isEntryName(std::string_view name) {
  // Example: "cache" passes, while "", ".", "..", "a/b" and names holding a NUL byte are refused,
  // so the result stays exactly one level below base.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string runtimePath() {
  if (const char* runtime = absoluteEnv("XDG_RUNTIME_DIR")) return runtime;
  // Without an absolute XDG_RUNTIME_DIR, falls back to a per-user folder in /tmp named after the
  // effective user id.
  return "/tmp/korvo-" + std::to_string(::geteuid());
}

FsResult<std::string> configPath() {
  if (const char* config = absoluteEnv("XDG_CONFIG_HOME")) return std::string(config);
  if (const char* home = absoluteEnv("HOME")) return std::string(home) + "/.config";
  auto home_from_passwd = passwdHomeDirectory();
  if (!home_from_passwd) return home_from_passwd.error();
  return *home_from_passwd + "/.config";
}

FsResult<std::string> configFolder(Missing missing) {
  auto path = configPath();
  if (!path) return path.error();
  if (auto failed = makeDirectory(*path, missing)) return *failed;
  struct stat st {};
  // stat, not lstat: a config folder reached through a symbolic link is accepted, and no owner or
  // mode check is made.
  if (::stat(path->c_str(), &st) != 0) return FsError::fromErrno(*path, "stat");
  if (!S_ISDIR(st.st_mode)) return FsError{ENOTDIR, *path, "not a folder"};
  return path;
}

FsResult<std::string> subfolder(const std::string& base, std::string_view name, Missing missing) {
  if (!isEntryName(name)) return FsError{EINVAL, base, "refused folder name"};
  return privateDirectory(base + "/" + std::string(name), missing);
}

}  // namespace

FsResult<std::string> passwdHomeDirectory() {
  // Fixed buffer size; an entry too large for it makes getpwuid_r return ERANGE, which is passed
  // on as the error code.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  const int code = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    // When no entry exists, getpwuid_r returns zero with a null result, reported here as ENOENT;
    // the error carries an empty path.
    return FsError{code != 0 ? code : ENOENT, "", "no home folder for this user"};
  }
  return std::string(found->pw_dir);
}

FsResult<std::string> runtimeDirectory() { return privateDirectory(runtimePath(), Missing::kCreate); }

FsResult<std::string> configDirectory() { return configFolder(Missing::kCreate); }

FsResult<std::string> privateSubdirectory(const std::string& base, std::string_view name) {
  return subfolder(base, name, Missing::kCreate);
}

FsResult<std::string> runtimeSubdirectory(std::string_view name) {
  auto runtime = runtimeDirectory();
  if (!runtime) return runtime.error();
  return privateSubdirectory(*runtime, name);
}

FsResult<std::string> existingRuntimeDirectory() { return privateDirectory(runtimePath(), Missing::kFail); }

FsResult<std::string> existingConfigDirectory() { return configFolder(Missing::kFail); }

FsResult<std::string> existingPrivateSubdirectory(const std::string& base, std::string_view name) {
  return subfolder(base, name, Missing::kFail);
}

FsResult<std::string> existingRuntimeSubdirectory(std::string_view name) {
  auto runtime = existingRuntimeDirectory();
  if (!runtime) return runtime.error();
  return existingPrivateSubdirectory(*runtime, name);
}

}  // namespace korvo::platform
