// Where the running application's bundle is: the folder X.app when the
// executable sits in X.app/Contents/MacOS/, else the executable's folder.
// Asked by addons that behave differently outside an application; any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace korvo::platform {

// Nothing when the executable cannot be found.
std::optional<std::filesystem::path> mainBundlePath();

}  // namespace korvo::platform
