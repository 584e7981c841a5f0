// Where the stand-ins keep their files: the per-user runtime folder (sockets, locks),
// the user's config folder (persistent stores) and private folders inside them.
// Called by every stand-in before it touches the disk; stateless, any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime_dirs/fs_result.h"
#include "platform/runtime_dirs/private_open.h"

namespace korvo::platform {

// $XDG_RUNTIME_DIR when set to an absolute path, else /tmp/korvo-<euid>; created 0700
// when missing and checked on every call as openPrivateDirectory checks.
FsResult<std::string> runtimeDirectory();

// $XDG_CONFIG_HOME when absolute, else $HOME/.config, else the passwd entry's home
// followed by /.config. Created 0700 when missing; its mode is the user's business and
// is not checked (private folders go inside it).
FsResult<std::string> configDirectory();

// The home folder the user database gives this user, for callers that find $HOME unset.
// Fails with ENOENT (or the lookup's error) when there is no entry or its home is not absolute.
FsResult<std::string> passwdHomeDirectory();

// Creates `base`/`name` 0700 when missing and checks it like openPrivateDirectory.
// `name` is one path component: not empty, not "." or "..", no '/' and no NUL (EINVAL).
FsResult<std::string> privateSubdirectory(const std::string& base, std::string_view name);

// <runtime folder>/<name>: a stand-in's own private folder, made as above.
FsResult<std::string> runtimeSubdirectory(std::string_view name);

// For readers, which must leave the disk as they found it: the same folders with the
// same checks, never created. A missing one fails with ENOENT, which a reader takes
// for "nothing stored yet".
FsResult<std::string> existingRuntimeDirectory();
FsResult<std::string> existingConfigDirectory();
FsResult<std::string> existingPrivateSubdirectory(const std::string& base, std::string_view name);
FsResult<std::string> existingRuntimeSubdirectory(std::string_view name);

}  // namespace korvo::platform
