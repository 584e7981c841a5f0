// Test-only: points $XDG_RUNTIME_DIR, $XDG_CONFIG_HOME and $HOME at fresh folders in
// a temporary folder for one test, and restores them after. Tests of any stand-in
// that keeps files use it on the test's thread; never linked into production code.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/temp_dir.h"

namespace korvo::platform::testing {

class IsolatedUserDirs {
 public:
  IsolatedUserDirs();  // the three folders are named, not created
  ~IsolatedUserDirs();
  IsolatedUserDirs(const IsolatedUserDirs&) = delete;
  IsolatedUserDirs& operator=(const IsolatedUserDirs&) = delete;

  const std::string& root() const { return root_; }  // the temporary folder, created 0700
  std::string runtime() const { return root_ + "/run"; }
  std::string config() const { return root_ + "/config"; }
  std::string home() const { return root_ + "/home"; }

 private:
  korvo::testing::TempDir folder_;
  std::string root_ = folder_.path().string();
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace korvo::platform::testing
