/*
 * Tests receive rights and the port name space through MachPort. A right's name takes a send right
 * only after machPortInsertSendRight, and messages sent on it reach the port's receive().
 * Invalidating or dropping the port ends waits with kDestroyed, even waits that hold the right
 * itself. Received send rights keep their own names until deallocated, a message that cannot be
 * taken whole fails the wait instead of leaving it hanging, and whileAlive holds off the right's
 * destruction while its work runs.
 */
#include "platform/mach_port/mach_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "common/testing/few_descriptors.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;

// A receive() deadline that many milliseconds from now.
std::chrono::steady_clock::time_point in(std::chrono::milliseconds delay) {
  return std::chrono::steady_clock::now() + delay;
}

TEST(MachPort, AMessageSentOnTheSendRightArrivesOnThePort) {
  const auto port = MachPort::port();
  ASSERT_TRUE(port);
  const std::uint32_t name = port->machPort();
  EXPECT_NE(name, 0u);
  EXPECT_FALSE(machPortSendRight(name)) << "no send right before make-send";
  ASSERT_EQ(machPortInsertSendRight(name), KernReturn::kSuccess);
  const auto send = machPortSendRight(name);
  ASSERT_TRUE(send);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child sends on its inherited copy of the send right, so the sender's pid must be the
  // child's.
  if (child == 0) ::_exit(sendMachMessage(send->get(), "endpoint") ? 0 : 1);
  // The 5 s deadline only keeps the test from hanging if the child's message never comes.
  auto received = port->receiveRight()->receive(in(5000ms));
  ASSERT_TRUE(std::holds_alternative<MachMessage>(received));
  EXPECT_EQ(std::get<MachMessage>(received).bytes, "endpoint");
  EXPECT_EQ(std::get<MachMessage>(received).sender.pid, child);
  int status = 0;
  // Reaps the child so it does not linger after the test.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST(MachPort, NamesWithoutAReceiveRightTakeNoSendRight) {
  // Name 0 holds no receive right, so make-send there is refused.
  EXPECT_EQ(machPortInsertSendRight(0), KernReturn::kInvalidName);
  const auto port = MachPort::port();
  ASSERT_TRUE(port);
  const std::uint32_t name = port->machPort();
  // Invalidating destroys the right and takes its name out of the name space, so the old name
  // takes no send right afterwards.
  port->invalidate();
  EXPECT_EQ(port->machPort(), 0u);
  EXPECT_EQ(machPortInsertSendRight(name), KernReturn::kInvalidName);
  EXPECT_FALSE(machPortSendRight(name));
}

TEST(MachPort, InvalidatingThePortEndsAWaitWithoutALimit) {
  const auto port = MachPort::port();
  ASSERT_TRUE(port);
  // The waiting thread holds only the shared receive right, not the port, so invalidate() must end
  // the wait by destroying the right, not by releasing it.
  auto waiting = std::async(std::launch::async, [right = port->receiveRight()] { return right->receive(std::nullopt); });
  // Still waiting after 50 ms: a wait without a limit does not return by itself.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  port->invalidate();
  // 5 s only bounds the test if the wake never comes.
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  const auto result = waiting.get();
  ASSERT_TRUE(std::holds_alternative<MachReceiveError>(result));
  EXPECT_EQ(std::get<MachReceiveError>(result), MachReceiveError::kDestroyed);
}

TEST(MachPort, DroppingThePortEndsAWaitThatHoldsOnlyItsRight) {
  auto port = MachPort::port();
  ASSERT_TRUE(port);
  const std::shared_ptr<MachReceiveRight> right = port->receiveRight();
  // Dropping the only MachPort destroys the right although `right` keeps the object alive, so the
  // wait ends with kDestroyed before its deadline.
  port.reset();
  const auto result = right->receive(in(5000ms));
  ASSERT_TRUE(std::holds_alternative<MachReceiveError>(result));
  EXPECT_EQ(std::get<MachReceiveError>(result), MachReceiveError::kDestroyed);
}

TEST(MachPort, AWaitWithADeadlineTimesOut) {
  const auto port = MachPort::port();
  ASSERT_TRUE(port);
  // Nothing is ever sent, so the 20 ms deadline ends the wait.
  const auto result = port->receiveRight()->receive(in(20ms));
  ASSERT_TRUE(std::holds_alternative<MachReceiveError>(result));
  EXPECT_EQ(std::get<MachReceiveError>(result), MachReceiveError::kTimedOut);
}

TEST(MachPort, AReceivedSendRightIsNamedUntilDeallocated) {
  const auto port = MachPort::port();
  ASSERT_TRUE(port);
  ASSERT_EQ(machPortInsertSendRight(port->machPort()), KernReturn::kSuccess);
  // As a message would bring it: a descriptor of its own.
  const std::uint32_t name = machPortInsertReceivedSendRight(UniqueFd(::dup(machPortSendRight(port->machPort())->get())));
  ASSERT_NE(name, 0u);
  const auto send = machPortSendRight(name);
  ASSERT_TRUE(send);
  ASSERT_TRUE(sendMachMessage(send->get(), "through the received right"));
  const auto received = port->receiveRight()->receive(in(5000ms));
  ASSERT_TRUE(std::holds_alternative<MachMessage>(received));

  EXPECT_EQ(machPortDeallocate(port->machPort()), KernReturn::kInvalidRight) << "a receive right goes with its port";
  EXPECT_EQ(machPortDeallocate(name), KernReturn::kSuccess);
  // After deallocation the name holds nothing: no send right, a second deallocate answers
  // kInvalidName, and make-send on it is refused too.
  EXPECT_FALSE(machPortSendRight(name));
  EXPECT_EQ(machPortDeallocate(name), KernReturn::kInvalidName);
  EXPECT_EQ(machPortInsertSendRight(name), KernReturn::kInvalidName);
  // An empty descriptor gets no name, only 0.
  EXPECT_EQ(machPortInsertReceivedSendRight(UniqueFd()), 0u);
}

TEST(MachPort, AMessageThatCannotBeTakenWholeEndsTheWait) {
  // Each case puts on the socket a message receive() cannot take whole, and expects kFailed well
  // within the deadline rather than a timeout.
  const struct {
    const char* name;
    std::function<void(int send)> sendIt;
    bool noDescriptorsLeft;
  } cases[] = {
      {"over the size limit",
       [](int send) {
         const std::string big(kMaxMachMessageBytes + 1, 'x');
         // A raw send skips sendMachMessage's size check, putting one byte over the limit on the
         // socket.
         ASSERT_EQ(::send(send, big.data(), big.size(), MSG_NOSIGNAL), static_cast<ssize_t>(big.size()));
       },
       false},
      {"a right this process has no descriptor for",
       [](int send) {
         // Passes the send descriptor itself as the right; the receiver then has to find a
         // descriptor for it.
         const int rights[] = {send};
         ASSERT_TRUE(sendMachMessage(send, "with a right", rights));
       },
       true},
  };
  for (const auto& c : cases) {
    const auto port = MachPort::port();
    ASSERT_TRUE(port);
    ASSERT_EQ(machPortInsertSendRight(port->machPort()), KernReturn::kSuccess);
    c.sendIt(machPortSendRight(port->machPort())->get());
    std::optional<korvo::testing::FewDescriptorsLeft> few;
    // Only this case's receive runs under FewDescriptorsLeft: emplaced just before it and reset
    // just after, so later asserts and cases run normally.
    if (c.noDescriptorsLeft) few.emplace(0);
    // Not left waiting for a message that has come and gone.
    const auto result = port->receiveRight()->receive(in(5000ms));
    few.reset();
    ASSERT_TRUE(std::holds_alternative<MachReceiveError>(result)) << c.name;
    EXPECT_EQ(std::get<MachReceiveError>(result), MachReceiveError::kFailed) << c.name;
  }
}

TEST(MachPort, WorkDoneWhileTheRightLivesHappensBeforeItsDestructionOrNotAtAll) {
  const auto port = MachPort::port();
  ASSERT_TRUE(port);
  // The lifetime is looked up by name, as code holding only the name would do.
  const auto lifetime = machPortReceiveRightLifetime(port->machPort());
  ASSERT_TRUE(lifetime);
  EXPECT_FALSE(machPortReceiveRightLifetime(0)) << "no receive right under that name";
  pollfd destroyed{lifetime->destroyedDescriptor(), POLLIN, 0};
  // A zero timeout makes poll check without waiting: the descriptor is not readable while the
  // right lives.
  EXPECT_EQ(::poll(&destroyed, 1, 0), 0);

  // While the right lives, whileAlive runs the work and answers what it answers.
  EXPECT_TRUE(lifetime->whileAlive([] { return true; }));
  EXPECT_FALSE(lifetime->whileAlive([] { return false; })) << "the work's own answer";
  // The work is the seam: a destruction it starts must wait for it.
  bool destroyedMeanwhile = true;
  std::future<void> destroying;
  EXPECT_TRUE(lifetime->whileAlive([&] {
    // invalidate() runs on another thread while this work is still inside whileAlive; finishing
    // within the 100 ms would mean destruction did not wait for the work.
    destroying = std::async(std::launch::async, [&port] { port->invalidate(); });
    destroyedMeanwhile = destroying.wait_for(100ms) == std::future_status::ready;
    return true;
  }));
  EXPECT_FALSE(destroyedMeanwhile) << "the right was destroyed under work done while it lived";
  // Once whileAlive has returned, the invalidate it held back completes.
  destroying.get();

  // Destruction has made the descriptor readable.
  EXPECT_EQ(::poll(&destroyed, 1, 0), 1);
  bool ran = false;
  // Once destroyed, whileAlive answers false without running the work.
  EXPECT_FALSE(lifetime->whileAlive([&ran] { return ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace korvo::platform
