/*
 * Points three environment variables at folders under a temporary root, and on destruction
 * restores each one or unsets it.
 */
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

#include <cstdlib>

namespace korvo::platform::testing {

IsolatedUserDirs::IsolatedUserDirs() {
  const std::pair<const char*, std::string> overrides[] = {
      {"XDG_RUNTIME_DIR", runtime()}, {"XDG_CONFIG_HOME", config()}, {"HOME", home()}};
  for (const auto& [name, value] : overrides) {
    const char* old = std::getenv(name);
    // The getenv text is copied before setenv, which may invalidate that pointer; nullopt marks a
    // variable the destructor must unset rather than set empty.
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
}

IsolatedUserDirs::~IsolatedUserDirs() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace korvo::platform::testing
