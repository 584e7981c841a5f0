/*
 * Tests the credential helpers on socket pairs, a pipe and a real listener. Pairs made in this
 * process must name our pid and uid, whether the peer is asked for or a message carries
 * SCM_CREDENTIALS. A credential with another uid, a pid other than ours, a pipe and -1 are all
 * refused. With root, a forked child that drops to another uid connects to a listener so the
 * refusal is checked on a real foreign peer.
 */
#include "platform/runtime_dirs/peer_credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/testing/temp_dir.h"
#include "common/unique_fd.h"

namespace korvo::platform {
namespace {

// Binds a SOCK_SEQPACKET listener with a backlog of 4 and fills `address` for the caller's
// connect. Copying at most size - 1 bytes keeps the last byte of a value-initialised address NUL.
// A failed step is reported with EXPECT, so the test goes on with whatever fd came back.
UniqueFd listenAt(const std::string& path, sockaddr_un& address) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(::listen(fd.get(), 4), 0);
  return fd;
}

TEST(PeerCredentials, ASocketOfOurOwnIsOurUser) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  const UniqueFd first(pair[0]), second(pair[1]);
  // Both ends were made by this process, so each end's peer is our user.
  EXPECT_TRUE(connectedPeerIsOurUser(first.get()));
  EXPECT_TRUE(connectedPeerIsOurUser(second.get()));
}

TEST(PeerCredentials, AMessageCarriesItsSendersProcessWhenTheReceiverAsks) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  const UniqueFd sender(pair[0]), receiver(pair[1]);
  const int on = 1;
  // SO_PASSCRED on the receiver has the kernel attach the sender's ucred as an SCM_CREDENTIALS
  // message to each received message.
  ASSERT_EQ(::setsockopt(receiver.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)), 0);
  ASSERT_EQ(::send(sender.get(), "x", 1, 0), 1);

  char byte = 0;
  iovec data{&byte, 1};
  // Sized with CMSG_SPACE and aligned for cmsghdr, so the CMSG macros can walk the buffer.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof(control);
  ASSERT_EQ(::recvmsg(receiver.get(), &header, 0), 1);
  const auto credentials = messageSenderCredentials(header);
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->pid, ::getpid());
  EXPECT_TRUE(isOurUsersProcess(*credentials, ::getpid()));
  // isOurUsersProcess also matches the pid: the right uid with the parent's pid or with 0 is
  // refused.
  EXPECT_FALSE(isOurUsersProcess(*credentials, ::getppid()));
  EXPECT_FALSE(isOurUsersProcess(*credentials, 0));

  // With no control bytes there is no credential message to find.
  header.msg_controllen = 0;
  EXPECT_FALSE(messageSenderCredentials(header)) << "no credentials attached";
}

TEST(PeerCredentials, AConnectedPeerIsTheProcessThatMadeItsEnd) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  const UniqueFd first(pair[0]), second(pair[1]);
  const auto credentials = connectedPeerCredentials(first.get());
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->pid, ::getpid());
  EXPECT_EQ(credentials->uid, ::getuid());
  EXPECT_FALSE(connectedPeerCredentials(-1));
}

TEST(PeerCredentials, ACredentialOfAnotherUserIsNeverOurs) {
  // Same pid and gid with the uid off by one, so only the uid decides the result.
  const ucred other{::getpid(), ::getuid() + 1, ::getgid()};
  EXPECT_FALSE(isOurUser(other));
  EXPECT_FALSE(isOurUsersProcess(other, ::getpid()));
}

TEST(PeerCredentials, WhatIsNoConnectedSocketIsNotTrusted) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  EXPECT_FALSE(connectedPeerIsOurUser(readEnd.get()));
  EXPECT_FALSE(connectedPeerIsOurUser(-1));
}

TEST(PeerCredentials, APeerOfAnotherUserIsRefused) {
  // Only root can setuid to another user.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  testing::TempDir folder;
  // The folder and the socket file are opened to everyone so the child can still reach the socket
  // once it runs as uid 65534.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  const std::string path = (folder.path() / "server.sock").string();
  sockaddr_un address{};
  const UniqueFd listener = listenAt(path, address);
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // setgid goes first because once the uid is dropped the process may no longer change its gid;
    // exit status 1 reports either failure.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? 0 : 1);
  }
  // The connection stays queued after the child exits, so the accept still returns it.
  const UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GE(accepted.get(), 0);

  // Peer credentials are recorded at connect time, so they name the child's uid after the child
  // has exited.
  EXPECT_FALSE(connectedPeerIsOurUser(accepted.get()));
}

}  // namespace
}  // namespace korvo::platform
