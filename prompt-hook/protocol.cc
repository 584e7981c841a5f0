/*
 * Carries one proved query over a Unix stream socket. query_context takes a single deadline and
 * connects without blocking. exchange then draws a nonce, sends an HMAC-proved request line and
 * reads one response ended by a newline. It accepts the response's context only when the response
 * proof over the same nonce matches. Any step that fails returns a Failure word, and the query
 * ends there.
 */
#include "prompt-hook/protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"
#include "prompt-hook/canonical_json.h"
#include "prompt-hook/hex.h"
#include "prompt-hook/json_reader.h"
#include "prompt-hook/proofs.h"

namespace korvo::promptlink {
namespace {

// A SHA-256 tag is 32 bytes, written as 64 lowercase hex characters.
constexpr size_t kProofHexChars = 64;

Result<UniqueFd> connect_unix(const std::string& path, Deadline deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed address keeps a NUL after the path only when the path is shorter than sun_path. An
  // embedded NUL would make the kernel read a different name than the one given.
  if (path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos) {
    return Failure{"socket path does not fit"};
  }
  std::memcpy(address.sun_path, path.data(), path.size());

  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return system_failure("socket", errno);
  int result;
  do {
    result = connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return fd;
  // A full backlog answers EAGAIN on Linux: a refusal, not a wait.
  if (errno != EINPROGRESS) return system_failure("connect", errno);
  // The connect is still under way. Once the socket is writable within the deadline, SO_ERROR
  // holds its outcome.
  if (auto failure = wait_ready(fd.get(), POLLOUT, deadline)) return *failure;
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return system_failure("getsockopt", errno);
  }
  if (error != 0) return system_failure("connect", error);
  return fd;
}

}  // namespace

bool system_entropy(std::span<uint8_t> bytes) {
  // getentropy fills at most 256 bytes per call, well above NONCE_BYTES.
  return getentropy(bytes.data(), bytes.size()) == 0;
}

std::string request_line(const QueryRequest& request, std::string_view nonce_hex,
                         std::string_view proof_hex) {
  // canonical_json orders the keys itself. The proof was computed over request_proof_input, not
  // over this line.
  std::string line = canonical_json(CanonicalObject{
      {"hostPid", request.host_pid},
      {"nonce", std::string(nonce_hex)},
      {"productId", std::string(request.product_id)},
      {"proof", std::string(proof_hex)},
      {"sessionId", std::string(request.session_id)},
      {"version", PROTOCOL_VERSION},
  });
  line.push_back('\n');
  return line;
}

Result<std::string> read_response_line(int stream, Deadline deadline) {
  std::string frame;
  char chunk[READ_CHUNK_BYTES];
  for (;;) {
    Result<size_t> received = read_some(stream, chunk, deadline);
    if (auto* failure = std::get_if<Failure>(&received)) return *failure;
    const size_t count = std::get<size_t>(received);
    if (count == 0) return Failure{"endpoint_closed"};
    // The limit is checked before appending, so the frame never exceeds MAX_FRAME_BYTES. A chunk
    // that would cross the limit fails even if it holds the newline.
    if (frame.size() + count > MAX_FRAME_BYTES) return Failure{"frame_too_large"};
    const size_t searched = frame.size();
    frame.append(chunk, count);
    // Only the newly appended bytes are searched, and anything after the first newline is dropped.
    const size_t newline = frame.find('\n', searched);
    if (newline != std::string::npos) {
      frame.resize(newline);
      return frame;
    }
  }
}

Result<std::string> check_response(std::string_view line, std::string_view nonce_hex,
                                   std::string_view token) {
  JsonDocument response;
  Failure syntax;
  if (!parse_json(line, response, syntax)) return syntax;

  const std::optional<std::string_view> context = string_member(response, "context");
  if (!context) return Failure{"invalid_context"};
  const std::optional<std::string_view> proof = string_member(response, "proof");
  if (!proof) return Failure{"invalid_proof"};
  const std::optional<int64_t> version = int64_member(response, "version");
  if (!version) return Failure{"invalid_response"};
  // Shape checks come before any HMAC work: the proof must be exactly 64 lowercase hex characters,
  // the context at most 12000 bytes, and the version exactly 2. Members other than these three are
  // not looked at.
  if (proof->size() != kProofHexChars || context->size() > MAX_CONTEXT_BYTES ||
      *version != static_cast<int64_t>(PROTOCOL_VERSION) || !is_lower_hex(*proof)) {
    return Failure{"invalid_response"};
  }
  const std::string reencoded = canonical_json(CanonicalObject{
      {"context", std::string(*context)},
      {"proof", std::string(*proof)},
      {"version", PROTOCOL_VERSION},
  });
  if (reencoded.size() >= MAX_FRAME_BYTES) return Failure{"invalid_response"};

  // The tag covers this query's nonce, so a response computed for another nonce fails with "proof
  // mismatch".
  const Digest expected = hmac_sha256(token, response_proof_input(nonce_hex, *context));
  if (!tags_equal(hex_decode(*proof), expected)) return Failure{"proof mismatch"};
  return std::string(*context);
}

Result<std::string> exchange(int stream, const QueryRequest& request,
                             const EntropySource& entropy, Deadline deadline) {
  uint8_t nonce[NONCE_BYTES];
  // The nonce is passed as a 32-byte span. Its 64-character hex form goes into both the proof
  // input and the request line.
  if (!entropy(nonce)) return Failure{"random_unavailable"};
  const std::string nonce_hex = hex_encode(nonce);
  const std::string proof_hex = hex_encode(hmac_sha256(
      request.token,
      request_proof_input(nonce_hex, request.product_id, request.host_pid, request.session_id)));

  if (auto failure = send_all(stream, request_line(request, nonce_hex, proof_hex), deadline)) {
    return *failure;
  }
  Result<std::string> line = read_response_line(stream, deadline);
  if (auto* failure = std::get_if<Failure>(&line)) return *failure;
  return check_response(std::get<std::string>(line), nonce_hex, request.token);
}

Result<std::string> query_context(const std::string& socket_path, const QueryRequest& request,
                                  const EntropySource& entropy) {
  const Deadline deadline = Clock::now() + std::chrono::milliseconds(QUERY_TIMEOUT_MS);
  Result<UniqueFd> stream = connect_unix(socket_path, deadline);
  if (auto* failure = std::get_if<Failure>(&stream)) return *failure;
  return exchange(std::get<UniqueFd>(stream).get(), request, entropy, deadline);
}

}  // namespace korvo::promptlink
