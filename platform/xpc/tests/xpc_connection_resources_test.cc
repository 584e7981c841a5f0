// Connections when the process has no descriptors left for a connection's
// queue: that one connection is not made, or is refused and its maker told,
// and the process goes on making and taking connections once descriptors are
// free again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "common/testing/few_descriptors.h"
#include "common/testing/open_descriptors.h"
#include "platform/xpc/xpc_connection.h"
#include "platform/xpc/xpc_listener.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;
using korvo::testing::FewDescriptorsLeft;

// Waits up to 5 s for `done`; answers it.
bool within5s(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return done();
}

class XpcConnectionResourcesTest : public ::testing::Test {
 protected:
  XpcConnectionResourcesTest() {
    listener->setDelegate([this](const std::shared_ptr<NSXPCConnection>& connection) {
      ++accepted;
      connection->resume();
      return true;
    });
    listener->resume();
    listening = korvo::testing::openDescriptorCount();
    // One whole connection first, while descriptors are plenty: the
    // sanitizers' type checks need descriptors of their own, once per type.
    EXPECT_TRUE(acceptedAfterResume(*connect()));
  }

  // Both ends of every connection before this one have gone, queues
  // included (they go on their own threads): the descriptors left are
  // exactly those the test leaves.
  bool settled() {
    return within5s([this] { return korvo::testing::openDescriptorCount() <= listening; });
  }

  std::shared_ptr<NSXPCConnection> connect() { return NSXPCConnection::initWithListenerEndpoint(*endpoint); }

  // Resumes `connection`, answers whether the listener took it, and invalidates it.
  bool acceptedAfterResume(NSXPCConnection& connection) {
    const int before = accepted;
    connection.resume();
    const bool taken = within5s([&] { return accepted > before; });
    connection.invalidate();
    return taken;
  }

  std::unique_ptr<NSXPCListener> listener = NSXPCListener::anonymousListener();
  std::shared_ptr<NSXPCListenerEndpoint> endpoint = listener->endpoint();
  std::atomic<int> accepted{0};
  int listening = 0;
};

TEST_F(XpcConnectionResourcesTest, WithoutDescriptorsForItsQueueAConnectionIsNotMade) {
  // Its socket pair takes two, its queue's loop three.
  for (int left = 0; left < 5; ++left) {
    ASSERT_TRUE(settled());
    const FewDescriptorsLeft few(left);
    EXPECT_FALSE(connect()) << left << " descriptors left";
  }
  const auto made = connect();
  ASSERT_TRUE(made) << "once descriptors are free";
  EXPECT_TRUE(acceptedAfterResume(*made));
}

TEST_F(XpcConnectionResourcesTest, AListenerWithoutAQueueForAConnectionRefusesItAndItsMakerIsTold) {
  // Sending the connection's end to the listener gives the maker's copy of
  // it back: the listener has one more, never the four its end and queue take.
  for (int left = 0; left < 3; ++left) {
    ASSERT_TRUE(settled());
    const auto refused = connect();
    ASSERT_TRUE(refused);
    std::atomic<bool> told{false};
    refused->setInvalidationHandler([&told] { told = true; });
    bool heard = false;
    {
      const FewDescriptorsLeft few(left);
      refused->resume();
      heard = within5s([&] { return told.load(); });
    }
    EXPECT_TRUE(heard) << left << " descriptors left: its maker never heard";
    EXPECT_EQ(accepted, 1) << left << " descriptors left";
  }
  const auto taken = connect();
  ASSERT_TRUE(taken);
  EXPECT_TRUE(acceptedAfterResume(*taken)) << "once descriptors are free";
}

}  // namespace
}  // namespace korvo::platform
