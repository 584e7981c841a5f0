// The account line that the host app writes to hostsense's standard input with
// --account-stdin: read once, then checked into the account text handed to the
// security library, or found invalid. Main thread, before the library starts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::hostsense {

inline constexpr std::size_t MAX_LINE_BYTES = 1024;
inline constexpr std::size_t MAX_ACCOUNT_BYTES = 512;

// Bytes from `fd` up to and including the first line feed, the end of input,
// or MAX_LINE_BYTES + 1 bytes, whichever comes first (more may be consumed but
// is dropped). Blocks until then. A descriptor that is not open reads as the
// end of input; any other read error gives nothing.
std::optional<std::string> read_account_line(int fd);

// The account of a line: valid UTF-8 of 1 to MAX_LINE_BYTES bytes whose JSON,
// after the white space at its end, is {"account": "..."} or ["..."]; the
// string trimmed of white space, 1 to MAX_ACCOUNT_BYTES bytes without U+0000.
// Nothing when any of that fails.
std::optional<std::string> account_from_line(std::string_view line);

}  // namespace korvo::hostsense
