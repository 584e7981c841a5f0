// Blocking-style reads and writes on non-blocking descriptors, all bounded by
// one absolute deadline on the monotonic clock. One descriptor at a time, so
// plain poll() is the whole runtime.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "prompt-hook/outcome.h"

namespace korvo::promptlink {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// Waits until `fd` reports `events`; a failure is the timeout or a poll error.
std::optional<Failure> wait_ready(int fd, short events, std::optional<Deadline> deadline);

// Sends all of `bytes`, continuing partial sends; a send that accepts nothing fails.
std::optional<Failure> send_all(int fd, std::string_view bytes, Deadline deadline);

// Writes all of `bytes` to a pipe or file, waiting without limit when it is full.
bool write_all(int fd, std::string_view bytes);

// One read of at most `buffer.size()` bytes, waiting for data until the
// deadline (or without limit); 0 means end of input.
Result<size_t> read_some(int fd, std::span<char> buffer, std::optional<Deadline> deadline);

// Reads until end of input but never more than `limit` bytes, so a caller
// that passes its maximum plus one can tell an oversized input.
Result<std::string> read_to_end(int fd, size_t limit);

}  // namespace korvo::promptlink
