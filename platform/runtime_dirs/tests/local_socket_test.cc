#include "platform/runtime_dirs/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/testing/temp_dir.h"
#include "platform/runtime_dirs/peer_credentials.h"

namespace korvo::platform {
namespace {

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
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  auto client = connectToLocalSocket(path);
  ASSERT_TRUE(client) << client.error().message();
  const UniqueFd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_GE(accepted.get(), 0);
  EXPECT_TRUE(connectedPeerIsOurUser(accepted.get()));
  const auto server = connectedPeerCredentials(client->get());
  ASSERT_TRUE(server);
  EXPECT_EQ(server->pid, ::getpid());
}

TEST_F(LocalSocketTest, ASocketLeftByAServerThatIsGoneIsReplaced) {
  { ASSERT_TRUE(listenOnLocalSocket(path)); }  // closed, its file stays
  EXPECT_EQ(connectToLocalSocket(path).error().code, ECONNREFUSED);
  EXPECT_TRUE(listenOnLocalSocket(path));
}

TEST_F(LocalSocketTest, WhatIsNoSocketStaysAndFailsTheListener) {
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
  const std::string tooLong(sizeof(sockaddr_un::sun_path), 'a');
  EXPECT_EQ(listenOnLocalSocket(tooLong).error().code, ENAMETOOLONG);
  EXPECT_EQ(connectToLocalSocket(tooLong).error().code, ENAMETOOLONG);
}

}  // namespace
}  // namespace korvo::platform
