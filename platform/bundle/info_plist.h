// A bundle's Info.plist read from its bytes, XML or binary, and the string values a
// bundle asks of it. Used by Bundle; an InfoPlist is used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::platform {

struct InfoPlistFree {
  void operator()(void* root) const;
};

// The root dictionary, or null.
using InfoPlist = std::unique_ptr<void, InfoPlistFree>;

// Far above any real Info.plist; longer bytes are not parsed.
inline constexpr std::size_t kMaxInfoPlistBytes = std::size_t{1} << 20;

// Null unless the bytes hold a property list whose root is a dictionary.
InfoPlist parseInfoPlist(std::string_view bytes);

// The value under `key` when it is a string.
std::optional<std::string> infoPlistString(const InfoPlist& info, std::string_view key);

}  // namespace korvo::platform
