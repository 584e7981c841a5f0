/*
 * Tests listening and connecting on a socket file in a fresh temporary folder. The cases check the
 * listener's file mode, peer credentials seen from both ends, replacement of a stale socket file,
 * refusal of a file that is no socket, overlong paths, and a connect to a full backlog that waits
 * with a RoomWait until there is room, its deadline passes or an eventfd cancels it.
 */
#include "platform/runtime_dirs/local_socket.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <vector>

#include "common/testing/temp_dir.h"
#include "platform/runtime_dirs/peer_credentials.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;

class LocalSocketTest : public ::testing::Test {
 protected:
  testing::TempDir folder;
  std::string path = (folder.path() / "server.sock").string();
};

TEST_F(LocalSocketTest, AListenerTakesConnectionsOfThisUser) {
  auto listener = listenOnLocalSocket(path);
  ASSERT_TRUE(listener) << listener.error().message();
  struct stat status {};
  ASSERT_EQ(::lstat(path.c_str(), &status), 0);
  // The permission bits are checked with lstat on the path itself, not on anything it might lead
  // to.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  auto client = connectToLocalSocket(path);
  ASSERT_TRUE(client) << client.error().message();
  const UniqueFd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_GE(accepted.get(), 0);
  // The accepted peer is this process's own client, so it must count as our user.
  EXPECT_TRUE(connectedPeerIsOurUser(accepted.get()));
  // Seen from the client, the peer is the listener, which is this same process.
  const auto server = connectedPeerCredentials(client->get());
  ASSERT_TRUE(server);
  EXPECT_EQ(server->pid, ::getpid());
}

TEST_F(LocalSocketTest, ASocketLeftByAServerThatIsGoneIsReplaced) {
  { ASSERT_TRUE(listenOnLocalSocket(path)); }  // closed, its file stays
  // The file stays but nobody listens on it, so a connect is refused rather than failing with
  // ENOENT.
  EXPECT_EQ(connectToLocalSocket(path).error().code, ECONNREFUSED);
  EXPECT_TRUE(listenOnLocalSocket(path));
}

TEST_F(LocalSocketTest, WhatIsNoSocketStaysAndFailsTheListener) {
  // A regular file at the path must survive: the listener fails with EADDRINUSE and the file is
  // still regular afterwards.
  std::ofstream(path) << "not a socket";
  const auto listener = listenOnLocalSocket(path);
  ASSERT_FALSE(listener);
  EXPECT_EQ(listener.error().code, EADDRINUSE);
  EXPECT_EQ(connectToLocalSocket(path).error().code, ECONNREFUSED);
  struct stat status {};
  ASSERT_EQ(::lstat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
}

TEST_F(LocalSocketTest, NobodyThereOrAPathTooLongIsAnError) {
  EXPECT_EQ(connectToLocalSocket(path).error().code, ENOENT);
  // A name as long as sun_path leaves no byte for the terminating NUL, so it is one byte too long.
  const std::string tooLong(sizeof(sockaddr_un::sun_path), 'a');
  EXPECT_EQ(listenOnLocalSocket(tooLong).error().code, ENAMETOOLONG);
  EXPECT_EQ(connectToLocalSocket(tooLong).error().code, ENAMETOOLONG);
}

TEST_F(LocalSocketTest, AConnectToAFullBacklogWaitsUntilRoomItsDeadlineOrItsCancel) {
  auto listener = listenOnLocalSocket(path);
  ASSERT_TRUE(listener);
  // Connections nobody accepts fill the backlog.
  std::vector<UniqueFd> waiting;
  // Each client is kept open in `waiting` so its connection stays queued; the loop stops at the
  // first connect that fails.
  for (auto client = connectToLocalSocket(path); client; client = connectToLocalSocket(path)) {
    waiting.push_back(std::move(client).value());
  }
  // Without a RoomWait a connect to the full backlog fails at once with EAGAIN instead of waiting.
  ASSERT_EQ(connectToLocalSocket(path).error().code, EAGAIN);
  const UniqueFd cancel(::eventfd(0, EFD_CLOEXEC));
  // The accepted connection is closed at once by the temporary UniqueFd, which frees exactly one
  // backlog slot.
  const auto acceptOne = [&] { UniqueFd(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC)); };
  // Writing 1 makes the eventfd readable, which is the cancel signal the waiting connect is given.
  const auto cancelNow = [&] {
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(cancel.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
  };

  // In the accept case the freed slot is taken by the waiting connect, so the backlog is full
  // again for the cancel case that follows.
  const struct {
    const char* name;
    std::chrono::milliseconds wait;
    std::function<void()> meanwhile;
    int expected;  // 0: connected
  } cases[] = {
      {"still full at the deadline", 50ms, [] {}, EAGAIN},
      {"room made by an accept", 10s, acceptOne, 0},
      {"cancelled", 10s, cancelNow, ECANCELED},
  };
  for (const auto& c : cases) {
    auto connecting = std::async(std::launch::async, [&] {
      // The deadline is counted from inside the async task, so a 50 ms case ends about 50 ms after
      // it starts.
      auto connected = connectToLocalSocket(path, RoomWait{std::chrono::steady_clock::now() + c.wait, cancel.get()});
      return connected ? 0 : connected.error().code;
    });
    c.meanwhile();
    // Five seconds bounds each case well below the 10 s deadlines, so a wait that ends only by its
    // deadline shows up as a failure.
    const bool ended = connecting.wait_for(5s) == std::future_status::ready;
    // A wait that missed its cancel ends here, so that the test does not wait for its deadline.
    while (!ended && connecting.wait_for(10ms) != std::future_status::ready) acceptOne();
    EXPECT_TRUE(ended) << c.name << ": still waiting";
    EXPECT_EQ(connecting.get(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvo::platform
