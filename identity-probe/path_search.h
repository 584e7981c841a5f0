// Finds a tool by its bare name in the folders of a PATH value, as a shell
// would, but only in absolute folders: an empty or relative entry would run a
// program from wherever hostsense was started. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvo::hostsense {

// The first `<folder>/<name>` that is an executable regular file.
std::optional<std::string> find_in_path(std::string_view name, std::string_view path_value);

}  // namespace korvo::hostsense
