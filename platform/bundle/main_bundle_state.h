// Inside the bundle stand-in: a folder that stands in for the main bundle,
// which its testing side sets. Only platform/bundle and its testing side
// include it; any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace korvo::platform::main_bundle_state {

// Nothing: the bundle is found from the executable.
void setStandInPath(std::optional<std::filesystem::path> path);
std::optional<std::filesystem::path> standInPath();

}  // namespace korvo::platform::main_bundle_state
