// The values a defaults suite holds, and the maps the store passes around.
// Plain data shared by UserDefaults and its file format; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace korvo::platform {

// Text (UTF-8), a whole number, a real number or a boolean.
using DefaultsValue = std::variant<std::string, std::int64_t, double, bool>;

// Key to value, as a suite holds them.
using DefaultsEntries = std::map<std::string, DefaultsValue, std::less<>>;

// Key to new value, or to nothing for a removal; not yet written.
using PendingChanges = std::map<std::string, std::optional<DefaultsValue>, std::less<>>;

}  // namespace korvo::platform
