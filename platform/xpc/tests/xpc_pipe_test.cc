/*
 * Tests the one-shot request and reply path over a port. xpcPipeRoutine sends a dictionary through
 * a send right and waits until a deadline for its answer. xpcPipeReceive takes the next dictionary
 * from the receive right. xpcDictionaryCreateReply and xpcPipeRoutineReply answer through the
 * reply right the request carried. Each test gets a fresh port with a send right inserted in the
 * constructor. Where a routine must be answered, it runs on a std::async thread while the test
 * thread receives and replies.
 */
#include "platform/xpc/xpc_pipe.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "platform/mach_port/mach_port.h"
#include "platform/xpc/xpc_listener.h"
#include "platform/xpc/xpc_wire.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;

// Absolute deadlines: the calls under test take a time point, not a duration.
std::chrono::steady_clock::time_point in(std::chrono::milliseconds delay) {
  return std::chrono::steady_clock::now() + delay;
}

class XpcPipeTest : public ::testing::Test {
 protected:
  XpcPipeTest() {
    port = MachPort::port();
    // EXPECT rather than ASSERT because this is a constructor.
    EXPECT_EQ(machPortInsertSendRight(port->machPort()), KernReturn::kSuccess);
    sendRight = machPortSendRight(port->machPort());
  }

  std::shared_ptr<MachPort> port;
  std::shared_ptr<const UniqueFd> sendRight;
};

TEST_F(XpcPipeTest, AMessageIsAnsweredThroughItsReplyRight) {
  auto routine = std::async(std::launch::async, [this] {
    return xpcPipeRoutine(sendRight->get(), XpcDictionary{{"question", "endpoint?"}}, in(5000ms));
  });
  auto received = xpcPipeReceive(*port->receiveRight(), in(5000ms));
  ASSERT_TRUE(std::holds_alternative<XpcPipeMessage>(received));
  const auto& message = std::get<XpcPipeMessage>(received);
  EXPECT_EQ(*xpcDictionaryGet<std::string>(message.body, "question"), "endpoint?");
  EXPECT_EQ(message.sender.pid, ::getpid());
  // The reply starts with an empty body; whatever the test adds is exactly what the routine
  // returns.
  auto reply = xpcDictionaryCreateReply(message);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->body.empty());
  reply->body.emplace("answer", true);
  ASSERT_TRUE(xpcPipeRoutineReply(*reply));

  const auto answered = routine.get();
  ASSERT_TRUE(std::holds_alternative<XpcDictionary>(answered));
  EXPECT_EQ(std::get<XpcDictionary>(answered), (XpcDictionary{{"answer", true}}));
}

TEST_F(XpcPipeTest, AnEndpointFromAnotherProcessReachesItsListener) {
  auto listener = NSXPCListener::anonymousListener();
  ASSERT_TRUE(listener);
  const XpcEndpoint endpoint = *listener->endpoint()->endpoint();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Sends and leaves at once: the message outlives its sender.
    const auto encoded = XpcDictionary{{"endpoint", endpoint}};
    ::_exit(std::holds_alternative<XpcPipeError>(xpcPipeRoutine(sendRight->get(), encoded, in(10ms))) ? 0 : 1);
  }
  auto received = xpcPipeReceive(*port->receiveRight(), in(5000ms));
  ASSERT_TRUE(std::holds_alternative<XpcPipeMessage>(received));
  const auto& message = std::get<XpcPipeMessage>(received);
  EXPECT_EQ(message.sender.pid, child);
  const auto* sent = xpcDictionaryGet<XpcEndpoint>(message.body, "endpoint");
  ASSERT_TRUE(sent && sent->right);
  // The receiver holds its own right to the listener's endpoint, under a different number.
  EXPECT_NE(sent->right->get(), endpoint.right->get()) << "a right of its own";
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The sender is gone: its reply right leads nowhere.
  EXPECT_FALSE(xpcPipeRoutineReply(*xpcDictionaryCreateReply(message)));
}

TEST_F(XpcPipeTest, TheWaitEndsAtItsDeadlineOrWhenThePortGoes) {
  auto timedOut = xpcPipeReceive(*port->receiveRight(), in(20ms));
  ASSERT_TRUE(std::holds_alternative<XpcPipeError>(timedOut));
  EXPECT_EQ(std::get<XpcPipeError>(timedOut), XpcPipeError::kTimedOut);

  // nullopt means no deadline. The lambda keeps its own receive right, so only destroying the port
  // can end the wait.
  auto waiting = std::async(std::launch::async, [right = port->receiveRight()] { return xpcPipeReceive(*right, std::nullopt); });
  port.reset();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  const auto woken = waiting.get();
  ASSERT_TRUE(std::holds_alternative<XpcPipeError>(woken));
  EXPECT_EQ(std::get<XpcPipeError>(woken), XpcPipeError::kPortDestroyed);
}

TEST_F(XpcPipeTest, MessagesThatAreNoDictionaryAreSkipped) {
  ASSERT_TRUE(sendMachMessage(sendRight->get(), "garbage"));
  ASSERT_TRUE(sendMachMessage(sendRight->get(), "N" + encodeXpcObject(XpcObject("no dictionary"))->bytes));
  ASSERT_TRUE(sendMachMessage(sendRight->get(), "N" + encodeXpcObject(XpcObject(XpcDictionary{{"n", true}}))->bytes));
  // The first two messages are skipped, and the receive returns the third.
  auto received = xpcPipeReceive(*port->receiveRight(), in(5000ms));
  ASSERT_TRUE(std::holds_alternative<XpcPipeMessage>(received));
  EXPECT_EQ(std::get<XpcPipeMessage>(received).body, (XpcDictionary{{"n", true}}));
  EXPECT_FALSE(xpcDictionaryCreateReply(std::get<XpcPipeMessage>(received))) << "sent without a reply right";
}

TEST_F(XpcPipeTest, ARoutineToAFullPortWaitsForRoomUntilItsDeadline) {
  // The receiver is busy: its port's queue is full.
  int queued = 0;
  while (queued < 100'000 && sendMachMessage(sendRight->get(), "garbage")) ++queued;
  ASSERT_LT(queued, 100'000);
  const auto late = xpcPipeRoutine(sendRight->get(), XpcDictionary{{"question", "late"}}, in(50ms));
  ASSERT_TRUE(std::holds_alternative<XpcPipeError>(late));
  EXPECT_EQ(std::get<XpcPipeError>(late), XpcPipeError::kTimedOut);

  auto routine = std::async(std::launch::async, [this] {
    return xpcPipeRoutine(sendRight->get(), XpcDictionary{{"question", "patient"}}, in(5000ms));
  });
  EXPECT_EQ(routine.wait_for(50ms), std::future_status::timeout) << "it waits while the port is full";
  // Taking the queued messages makes room for it.
  auto received = xpcPipeReceive(*port->receiveRight(), in(5000ms));
  ASSERT_TRUE(std::holds_alternative<XpcPipeMessage>(received));
  const auto& message = std::get<XpcPipeMessage>(received);
  EXPECT_EQ(*xpcDictionaryGet<std::string>(message.body, "question"), "patient");
  ASSERT_TRUE(xpcPipeRoutineReply(*xpcDictionaryCreateReply(message)));
  EXPECT_TRUE(std::holds_alternative<XpcDictionary>(routine.get()));
}

TEST_F(XpcPipeTest, ARoutineWithoutAnAnswerTimesOut) {
  // Nobody receives on the port, so only the 20 ms deadline ends the wait.
  const auto answered = xpcPipeRoutine(sendRight->get(), XpcDictionary{}, in(20ms));
  ASSERT_TRUE(std::holds_alternative<XpcPipeError>(answered));
  EXPECT_EQ(std::get<XpcPipeError>(answered), XpcPipeError::kTimedOut);
}

}  // namespace
}  // namespace korvo::platform
