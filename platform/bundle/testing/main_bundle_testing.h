// Test-only: makes a folder of the test's choice the main bundle, for unit
// tests and the test control addon. Any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace korvo::platform::testing {

// Bundle::mainBundle() then opens `path` (nothing when it is not a folder);
// nullopt goes back to the executable's bundle.
void setMainBundlePath(std::optional<std::filesystem::path> path);

}  // namespace korvo::platform::testing
