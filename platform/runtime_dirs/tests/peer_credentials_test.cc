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
  EXPECT_TRUE(connectedPeerIsOurUser(first.get()));
  EXPECT_TRUE(connectedPeerIsOurUser(second.get()));
}

TEST(PeerCredentials, WhatIsNoConnectedSocketIsNotTrusted) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  EXPECT_FALSE(connectedPeerIsOurUser(readEnd.get()));
  EXPECT_FALSE(connectedPeerIsOurUser(-1));
}

TEST(PeerCredentials, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  testing::TempDir folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  const std::string path = (folder.path() / "server.sock").string();
  sockaddr_un address{};
  const UniqueFd listener = listenAt(path, address);
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? 0 : 1);
  }
  const UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GE(accepted.get(), 0);

  EXPECT_FALSE(connectedPeerIsOurUser(accepted.get()));
}

}  // namespace
}  // namespace korvo::platform
