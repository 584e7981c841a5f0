// File URLs made from file-system paths and read back, the way the platform's
// file-URL-from-path constructor and its path accessor work. Used by whoever
// puts files on the pasteboard or reads them from it; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvo::platform {

// "file://" and the absolute path, percent-encoded outside the characters a
// URL path may hold (RFC 3986 pchar and "/"). A relative path is taken from
// the current folder; an existing folder ends in "/".
std::string fileURLFromPath(std::string_view path);

// The decoded path of a "file://" URL whose host is empty or "localhost",
// without a trailing "/" (except for the root). Nothing for any other URL,
// a broken escape, or a path holding a NUL.
std::optional<std::string> pathFromFileURL(std::string_view url);

}  // namespace korvo::platform
