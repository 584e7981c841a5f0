/*
 * Exercises the folder-based transport: each observer binds a datagram socket file in a shared
 * folder, and a post fans one encoded record out to every socket file found there. The tests check
 * FanOutResult's counts (delivered, dropped, skipped, staleRemoved) and the removal of socket
 * files on close and after a process dies. They also check that malformed, oversized and
 * other-user datagrams are dropped, and that observers with full queues are waited for only
 * briefly. Child processes come from fork and leave through _exit, so their copies of the parent's
 * sockets never unlink files.
 */
#include "platform/notifications/notify_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "common/testing/temp_dir.h"

namespace korvo::platform {
namespace {

using korvo::testing::TempDir;

// Reports the bind error's message through gtest before taking the socket; callers go on as if the
// bind succeeded.
NotifySocket bindOrFail(const std::filesystem::path& folder) {
  auto socket = NotifySocket::bindIn(folder);
  EXPECT_TRUE(socket) << socket.error().message();
  return std::move(socket).value();
}

// After reporting a failure it hands back an empty FanOutResult, so the test carries on and its
// count checks fail instead of the test stopping.
FanOutResult fanOutOrFail(const std::filesystem::path& folder, const NotificationMessage& message) {
  auto result = fanOutNotification(folder, message);
  EXPECT_TRUE(result) << result.error().message();
  return result ? *result : FanOutResult{};
}

// Runs body in a child process that ends with _exit, so no destructor of ours
// (which would unlink socket files) runs there.
template <typename Body>
void runChild(Body body) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child's exit status carries body's answer: 0 for true, 1 for false.
  if (child == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal also fails here, since WIFEXITED is then false.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Sends raw bytes to one socket path, bypassing the encoder.
bool sendRaw(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and strncpy stops one byte short, so sun_path stays NUL-terminated even
  // when the path is cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const bool sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                             sizeof(address)) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  // Only a send of the whole datagram counts as success; the descriptor is closed either way.
  return sent;
}

const NotificationMessage kChanged{"app.Changed", "app"};

TEST(NotifyTransport, EveryObserverSocketInTheFolderGetsThePostOnce) {
  TempDir folder;
  NotifySocket first = bindOrFail(folder.path());
  NotifySocket second = bindOrFail(folder.path());
  // Each bind picks its own file name in the folder, so two observers never share a socket file.
  EXPECT_NE(first.path(), second.path());

  const FanOutResult result = fanOutOrFail(folder.path(), kChanged);

  EXPECT_EQ(result.delivered, 2);
  for (NotifySocket* socket : {&first, &second}) {
    EXPECT_EQ(socket->receivePending(), std::vector{kChanged});
    // A second read finding nothing shows the post arrived once, not twice.
    EXPECT_TRUE(socket->receivePending().empty());
  }
}

TEST(NotifyTransport, ClosingAnObserverRemovesItsSocketFile) {
  TempDir folder;
  std::filesystem::path path;
  {
    NotifySocket socket = bindOrFail(folder.path());
    path = socket.path();
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(NotifyTransport, SocketOfADeadProcessIsUnlinkedAndDoesNotBlockDelivery) {
  TempDir folder;
  // The child binds and leaves through _exit, so its socket file stays behind with no process
  // reading it.
  runChild([&] {
    const auto abandoned = NotifySocket::bindIn(folder.path());
    ::_exit(abandoned.ok() ? 0 : 1);  // before its destructor could unlink the file
    // Gives the lambda the bool result runChild needs; the _exit above means it never runs.
    return false;
  });
  // A regular file, not a socket, sharing the folder: fan-out must leave it in place.
  const std::filesystem::path notASocket = folder.path() / "notes.sock";
  std::ofstream(notASocket) << "keep me";
  NotifySocket live = bindOrFail(folder.path());
  // Three entries: the dead child's socket file, the plain file and the live socket.
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);

  const FanOutResult result = fanOutOrFail(folder.path(), kChanged);

  EXPECT_EQ(result.delivered, 1);
  EXPECT_EQ(result.staleRemoved, 1);
  EXPECT_EQ(live.receivePending(), std::vector{kChanged});
  EXPECT_TRUE(std::filesystem::exists(notASocket));
  // Only the plain file and the live socket remain, so the one stale removal was the dead child's
  // socket.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(NotifyTransport, DatagramsOtherThanAWellFormedRecordWithinTheBoundAreDropped) {
  TempDir folder;
  NotifySocket socket = bindOrFail(folder.path());
  const std::string valid = *encodeNotificationMessage(kChanged);
  const std::string oversized = valid + std::string(kMaxNotificationMessageSize, 'x');
  // All three bad datagrams are queued ahead of the valid one; reading must discard each of them
  // and still reach the record behind them.
  for (const std::string& bytes : {oversized, std::string("v1"), std::string("garbage")}) {
    ASSERT_TRUE(sendRaw(socket.path(), bytes));
  }
  ASSERT_TRUE(sendRaw(socket.path(), valid));

  EXPECT_EQ(socket.receivePending(), std::vector{kChanged});
}

TEST(NotifyTransport, PostFromAnotherUserIsDropped) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  TempDir folder;
  NotifySocket socket = bindOrFail(folder.path());
  const NotificationMessage forged{"app.Changed", "from nobody"};
  // The folder is private, so the other user connects while still root and
  // sends after dropping to nobody: only the credential check can stop it.
  runChild([&] {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.path().c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
    // The group is dropped before the user, because once setuid leaves root the process can no
    // longer change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
    const std::string record = *encodeNotificationMessage(forged);
    return ::send(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size());
  });
  ASSERT_EQ(fanOutOrFail(folder.path(), kChanged).delivered, 1);

  // The forged record was queued first; reading yields only kChanged, so the receiver discarded
  // it.
  EXPECT_EQ(socket.receivePending(), std::vector{kChanged});
}

TEST(NotifyTransport, ObserverThatNeverReadsHoldsAPostOnlyBrieflyThenMissesIt) {
  TempDir folder;
  NotifySocket socket = bindOrFail(folder.path());
  // Each post is as large as a record may be, so the unread socket's buffer fills after few posts.
  const NotificationMessage large{std::string(kMaxNotificationMessageSize - 5, 'n'), std::nullopt};
  constexpr int kPosts = 300;  // far beyond any default queue length or buffer
  int delivered = 0;
  FanOutResult last;
  auto lastTook = std::chrono::steady_clock::duration::zero();
  // The loop stops at the first post that reports a drop, so last and lastTook describe that post.
  for (int post = 0; post < kPosts && last.dropped == 0; ++post) {
    const auto started = std::chrono::steady_clock::now();
    last = fanOutOrFail(folder.path(), large);
    lastTook = std::chrono::steady_clock::now() - started;
    delivered += last.delivered;
  }
  EXPECT_GT(delivered, 0);
  EXPECT_EQ(last.dropped, 1);
  // A tolerant bound on the poster's fraction of a second.
  EXPECT_LT(lastTook, std::chrono::seconds(5));
}

// An observer that stopped reading (a stopped process, say) costs one post the wait; later
// posts pass it over while its queue stays full, and once it reads again it is waited for
// again. Live observers get every post throughout.
TEST(NotifyTransport, AStuckObserverIsWaitedForOnceUntilItReadsAgain) {
  TempDir folder;
  NotifySocket stuck = bindOrFail(folder.path());
  NotifySocket live[] = {bindOrFail(folder.path()), bindOrFail(folder.path())};
  std::size_t liveReceived[] = {0, 0};
  const auto post = [&] {
    const FanOutResult result = fanOutOrFail(folder.path(), kChanged);
    // Every post accounts for each of the three sockets in exactly one outcome.
    EXPECT_EQ(result.delivered + result.dropped + result.skipped, 3);
    for (int i = 0; i < 2; ++i) liveReceived[i] += live[i].receivePending().size();
    return result;
  };

  constexpr int kPosts = 100;  // far beyond the kernel's queue of a few datagrams
  int delivered = 0, waitedOut = 0, passedOver = 0;
  for (int i = 0; i < kPosts; ++i) {
    const FanOutResult result = post();
    delivered += result.delivered;
    waitedOut += result.dropped;
    passedOver += result.skipped;
  }
  // The live pair takes every post, so anything delivered beyond 2 per post went to the stuck
  // socket: if it queued 10, delivered is 210, the 11th post is waited out, and 100 - 10 - 1 = 89
  // posts pass it over.
  const int queuedAtStuck = delivered - 2 * kPosts;
  EXPECT_GT(queuedAtStuck, 0);
  EXPECT_EQ(waitedOut, 1);
  EXPECT_EQ(passedOver, kPosts - queuedAtStuck - 1);
  EXPECT_EQ(liveReceived[0], std::size_t{kPosts});
  EXPECT_EQ(liveReceived[1], std::size_t{kPosts});

  // Reading empties the stuck queue, which lets the next post reach all three sockets.
  EXPECT_EQ(stuck.receivePending().size(), static_cast<std::size_t>(queuedAtStuck));
  const FanOutResult afterReading = post();
  EXPECT_EQ(afterReading.delivered, 3);
  FanOutResult full = post();
  // Posts until the stuck socket is full again, bounded by kPosts so the loop cannot run forever.
  for (int i = 0; i < kPosts && full.delivered == 3; ++i) full = post();
  EXPECT_EQ(full.dropped, 1) << "full again, it is waited for again";
  // None skipped: after it read, the socket is waited for anew instead of passed over.
  EXPECT_EQ(full.skipped, 0);
}

TEST(NotifyTransport, FailuresAreValues) {
  TempDir folder;
  EXPECT_EQ(fanOutNotification(folder.path() / "missing", kChanged).error().code, ENOENT);
  EXPECT_EQ(fanOutNotification(folder.path(), {"", std::nullopt}).error().code, EINVAL);
  // A 120-byte folder name alone leaves no room in sun_path for a socket file inside it.
  EXPECT_EQ(NotifySocket::bindIn(folder.path() / std::string(120, 'd')).error().code, ENAMETOOLONG);
}

}  // namespace
}  // namespace korvo::platform
