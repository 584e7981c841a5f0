// The host app's answer as it arrives on the stream. The first byte sets the size of
// the pieces the rest is sent in (1 to READ_CHUNK_BYTES), so a frame's end and its
// newline fall across receives in every way. A long answer comes in at most kMaxPieces
// pieces: each one past what the socket buffers costs a thread switch.
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "common/unique_fd.h"
#include "prompt-hook/protocol.h"

namespace {

using namespace korvo::promptlink;

constexpr std::size_t kMaxPieces = 64;

// Sends the pieces from `at` on, each as one record, so that every receive takes exactly one
// piece; answers where it stopped (a full socket with MSG_DONTWAIT, or a reader gone).
std::size_t sendPieces(int socket, std::string_view bytes, std::size_t piece, std::size_t at, int flags) {
  for (; at < bytes.size(); at += piece) {
    const std::string_view record = bytes.substr(at, piece);
    if (::send(socket, record.data(), record.size(), flags | MSG_NOSIGNAL) != static_cast<ssize_t>(record.size())) break;
  }
  return std::min(at, bytes.size());
}

// The line is what comes before the first newline, and no longer than a frame may be;
// a newline early enough always gives the line, however the bytes were cut.
void checkAnswer(std::string_view stream, const Result<std::string>& answer) {
  const std::size_t newline = stream.find('\n');
  bool sound = false;
  if (const auto* line = std::get_if<std::string>(&answer)) {
    sound = newline != std::string_view::npos && *line == stream.substr(0, newline) && line->size() <= MAX_FRAME_BYTES;
  } else {
    const std::string& word = std::get<Failure>(answer).word;
    const bool early = newline != std::string_view::npos && newline + READ_CHUNK_BYTES <= MAX_FRAME_BYTES;
    sound = !early && ((word == "endpoint_closed" && newline == std::string_view::npos) ||
                       (word == "frame_too_large" && stream.size() > MAX_FRAME_BYTES));
  }
  if (!sound) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The reader never takes more than a frame and one receive, far less than this.
  const std::string_view stream =
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1).substr(0, kMaxPieces * READ_CHUNK_BYTES);
  const std::size_t piece =
      std::max<std::size_t>(1 + data[0] * (READ_CHUNK_BYTES - 1) / 255, (stream.size() + kMaxPieces - 1) / kMaxPieces);
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) std::abort();
  korvo::UniqueFd ours(sockets[0]);
  korvo::UniqueFd theirs(sockets[1]);
  // What the socket cannot hold at once, a thread sends while the reader reads.
  const std::size_t queued = sendPieces(theirs.get(), stream, piece, 0, MSG_DONTWAIT);
  std::jthread host;
  if (queued == stream.size()) {
    ::shutdown(theirs.get(), SHUT_WR);
  } else {
    host = std::jthread([&, queued] {
      sendPieces(theirs.get(), stream, piece, queued, 0);
      ::shutdown(theirs.get(), SHUT_WR);
    });
  }
  const Result<std::string> answer = read_response_line(ours.get(), Clock::now() + std::chrono::seconds(10));
  ours.reset();  // a sender blocked on a full socket fails and returns
  if (host.joinable()) host.join();
  checkAnswer(stream, answer);
  return 0;
}
