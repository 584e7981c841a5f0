/*
 * Checks socketAddress: a path of the longest length that still leaves room for its NUL becomes an
 * AF_UNIX address, and empty, too long or NUL-containing paths give nothing.
 */
#include "platform/runtime_dirs/socket_address.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

namespace korvo::platform {
namespace {

TEST(SocketAddress, APathThatFitsIsCopiedWithItsTerminator) {
  // One byte short of sun_path, so the copied terminator takes the last byte.
  const std::string path(sizeof(sockaddr_un::sun_path) - 1, 'a');
  const auto address = socketAddress(path);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->sun_family, AF_UNIX);
  EXPECT_EQ(std::string(address->sun_path), path);
}

TEST(SocketAddress, PathsThatCannotBeAnAddressAreRefused) {
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"empty", ""},
      {"no room for the terminator", std::string(sizeof(sockaddr_un::sun_path), 'a')},
      {"a NUL inside", std::string("/run/a\0b", 8)},
  };
  for (const auto& c : cases) EXPECT_FALSE(socketAddress(c.path)) << c.name;
}

}  // namespace
}  // namespace korvo::platform
