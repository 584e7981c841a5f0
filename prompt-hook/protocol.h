// The one proved request and response between promptlink and the host app's
// socket. Runs on the hook's worker thread; every step is bounded by one
// deadline taken when the query starts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "prompt-hook/deadline_io.h"
#include "prompt-hook/outcome.h"

namespace korvo::promptlink {

inline constexpr int QUERY_TIMEOUT_MS = 200;
inline constexpr size_t NONCE_BYTES = 32;
inline constexpr size_t READ_CHUNK_BYTES = 1024;
inline constexpr size_t MAX_FRAME_BYTES = 16384;
inline constexpr size_t MAX_CONTEXT_BYTES = 12000;

// Fills the buffer with random bytes; false when the source fails.
using EntropySource = std::function<bool(std::span<uint8_t>)>;

bool system_entropy(std::span<uint8_t> bytes);

struct QueryRequest {
  std::string_view token;
  std::string_view product_id;
  uint64_t host_pid;
  std::string_view session_id;
};

Result<std::string> query_context(const std::string& socket_path, const QueryRequest& request,
                                  const EntropySource& entropy);

Result<std::string> exchange(int stream, const QueryRequest& request,
                             const EntropySource& entropy, Deadline deadline);

// The request line, newline included.
std::string request_line(const QueryRequest& request, std::string_view nonce_hex,
                         std::string_view proof_hex);

// The bytes before the first newline, read in READ_CHUNK_BYTES receives.
Result<std::string> read_response_line(int stream, Deadline deadline);

// The verified context text of a response line.
Result<std::string> check_response(std::string_view line, std::string_view nonce_hex,
                                   std::string_view token);

}  // namespace korvo::promptlink
