/*
 * Checks waitForRoom on a connected SOCK_SEQPACKET pair in four situations, each set up on a fresh
 * pair, with the descriptor limit optionally dropped to zero so that the wait itself fails.
 */
#include "platform/runtime_dirs/socket_room.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "common/unique_fd.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;

struct Pair {
  UniqueFd sender;
  UniqueFd receiver;
};

Pair connectedPair() {
  int ends[2] = {-1, -1};
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

void fill(int socket) {
  const std::string chunk(16 * 1024, 'x');
  // Sends 16 KiB chunks without blocking until one fails; MSG_NOSIGNAL keeps a closed peer from
  // raising SIGPIPE, and the assert checks that the failure was a full buffer and not some other
  // error.
  while (::send(socket, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
}

// While it lives, this process may hold no descriptor at all, so that poll()
// refuses even one.
class NoDescriptorsAllowed {
 public:
  NoDescriptorsAllowed() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const rlimit none{0, saved_.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoDescriptorsAllowed() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(SocketRoom, AnswersWhetherTheCallerMaySendAgain) {
  const struct {
    const char* name;
    std::function<void(Pair&)> setUp;
    bool pollFails;
    bool expected;
  } cases[] = {
      {"room at once", [](Pair&) {}, false, true},
      {"full until the deadline", [](Pair& pair) { fill(pair.sender.get()); }, false, false},
      {"the peer gone: the next send says so", [](Pair& pair) { pair.receiver.reset(); }, false, true},
      // Answering true would send the caller round again until its deadline.
      {"full, and the wait cannot be made", [](Pair& pair) { fill(pair.sender.get()); }, true, false},
  };
  for (const auto& c : cases) {
    Pair pair = connectedPair();
    c.setUp(pair);
    std::optional<NoDescriptorsAllowed> limit;
    // The limit is lowered only after setUp, since socketpair needs descriptors, and it is reset
    // right after the call so that the next case can open its pair.
    if (c.pollFails) limit.emplace();
    // With a minute's deadline in the failing case, a prompt false comes from the failed wait and
    // not from time running out; 50 ms keeps the full case short.
    const bool answer = waitForRoom(pair.sender.get(), std::chrono::steady_clock::now() + (c.pollFails ? 60s : 50ms));
    limit.reset();
    EXPECT_EQ(answer, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvo::platform
