#include "platform/apple_events/apple_event_send.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "common/testing/blocked_thread.h"
#include "common/testing/child_process.h"
#include "common/testing/few_descriptors.h"
#include "common/testing/open_descriptors.h"
#include "platform/apple_events/apple_event_address.h"
#include "platform/apple_events/apple_event_manager.h"
#include "platform/apple_events/apple_event_wire.h"
#include "platform/class_registry/testing/class_override.h"
#include "platform/mach_port/mach_port.h"
#include "platform/runloop/serial_queue.h"
#include "platform/runtime_dirs/socket_address.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;

constexpr FourCharCode kClass = fourCharCode("KCUA");
constexpr FourCharCode kID = fourCharCode("PiPB");

// This process takes its own events on a queue of its own, as another
// application would on its main loop.
class AppleEventSendTest : public ::testing::Test {
 protected:
  AppleEventSendTest() {
    queue.sync([this] { EXPECT_FALSE(AppleEventManager::shared().listen(queue.runLoop())); });
  }
  ~AppleEventSendTest() override {
    queue.sync([] {
      AppleEventManager::shared().stop();
      AppleEventManager::shared().removeEventHandler(kClass, kID);
    });
  }

  void handle(AppleEventManager::Handler handler) {
    queue.sync([&] { AppleEventManager::shared().setEventHandler(kClass, kID, std::move(handler)); });
  }

  static std::shared_ptr<NSAppleEventDescriptor> eventTo(pid_t process) {
    const auto target = NSAppleEventDescriptor::descriptorWithProcessIdentifier(process);
    return NSAppleEventDescriptor::appleEventWithEventClass(kClass, kID, *target, kAutoGenerateReturnID,
                                                            kAnyTransactionID);
  }

  static std::shared_ptr<NSAppleEventDescriptor> portDescriptor(std::uint32_t name) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &name, sizeof name);
    return NSAppleEventDescriptor::descriptorWithDescriptorType(kTypeMachPort, bytes);
  }

  testing::IsolatedUserDirs dirs;
  SerialQueue queue{"apple-events"};
};

TEST_F(AppleEventSendTest, TheHandlerGetsTheEventAndASendRightToThePort) {
  std::uint32_t receivedName = 0;
  handle([&](const NSAppleEventDescriptor& event, NSAppleEventDescriptor&) {
    receivedName = static_cast<std::uint32_t>(event.attributeDescriptorForKeyword(kKeyReplyPortAttribute)->int32Value().value_or(0));
    const auto right = machPortSendRight(receivedName);
    EXPECT_TRUE(right && sendMachMessage(right->get(), "through the received right"));
    machPortDeallocate(receivedName);
    return true;
  });
  const auto port = MachPort::port();
  ASSERT_EQ(machPortInsertSendRight(port->machPort()), KernReturn::kSuccess);
  const auto event = eventTo(::getpid());
  event->setAttributeDescriptor(portDescriptor(port->machPort()), kKeyReplyPortAttribute);

  int error = 1;
  const auto reply = sendAppleEvent(*event, kAEWaitReply | kAECanInteract, 15, error);
  EXPECT_EQ(error, kNoErr);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->eventID(), kAEAnswer);
  EXPECT_EQ(reply->returnID(), event->returnID());
  EXPECT_NE(receivedName, port->machPort()) << "the right got a name of its own";
  const auto message = port->receiveRight()->receive(std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(std::holds_alternative<MachMessage>(message));
  EXPECT_EQ(std::get<MachMessage>(message).bytes, "through the received right");
}

TEST_F(AppleEventSendTest, FailuresComeBackAsErrors) {
  handle([](const NSAppleEventDescriptor& event, NSAppleEventDescriptor& reply) {
    if (event.paramDescriptorForKeyword(fourCharCode("what"))->int32Value() == 1) {
      reply.setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(-128), kKeyErrorNumber);
      return true;
    }
    return false;  // no answer
  });
  const auto refused = eventTo(::getpid());
  refused->setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(1), fourCharCode("what"));
  const auto ignored = eventTo(::getpid());
  ignored->setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(2), fourCharCode("what"));
  const auto unhandled = NSAppleEventDescriptor::appleEventWithEventClass(
      kClass, fourCharCode("none"), *NSAppleEventDescriptor::descriptorWithProcessIdentifier(::getpid()), 1, 0);
  const auto withoutRight = eventTo(::getpid());
  withoutRight->setAttributeDescriptor(portDescriptor(123456), kKeyReplyPortAttribute);
  korvo::testing::ChildProcess bystander("/bin/sleep", {"60"});

  const struct {
    const char* name;
    std::shared_ptr<NSAppleEventDescriptor> event;
    double timeout;
    int expected;
  } cases[] = {
      {"refused by the target", refused, 15, -128},
      {"left unanswered", ignored, 0.05, kErrAETimeout},
      {"no handler", unhandled, 15, kErrAEEventNotHandled},
      {"a port without a send right", withoutRight, 15, kParamErr},
      {"a process that takes no events", eventTo(bystander.pid()), 15, kProcNotFound},
      {"no target", eventTo(0), 15, kParamErr},
  };
  for (const auto& c : cases) {
    int error = 0;
    EXPECT_FALSE(sendAppleEvent(*c.event, kAEWaitReply, c.timeout, error)) << c.name;
    EXPECT_EQ(error, c.expected) << c.name;
  }
}

TEST_F(AppleEventSendTest, AnEventNobodyHandlesLeavesNoRightBehind) {
  const auto unhandled = NSAppleEventDescriptor::appleEventWithEventClass(
      kClass, fourCharCode("none"), *NSAppleEventDescriptor::descriptorWithProcessIdentifier(::getpid()), 1, 0);
  const int before = korvo::testing::openDescriptorCount();
  {
    const auto port = MachPort::port();
    ASSERT_EQ(machPortInsertSendRight(port->machPort()), KernReturn::kSuccess);
    unhandled->setAttributeDescriptor(portDescriptor(port->machPort()), kKeyReplyPortAttribute);
    unhandled->setParamDescriptor(portDescriptor(port->machPort()), fourCharCode("more"));
    int error = 0;
    EXPECT_FALSE(sendAppleEvent(*unhandled, kAEWaitReply, 15, error));
    EXPECT_EQ(error, kErrAEEventNotHandled);
  }
  // The reply went out from inside the event's handling, which has ended once this runs.
  queue.sync([] {});
  EXPECT_EQ(korvo::testing::openDescriptorCount(), before);
}

TEST_F(AppleEventSendTest, AnUnansweredEventStopsWaitingWhenItsReplyPortGoes) {
  std::promise<void> delivered;
  handle([&](const NSAppleEventDescriptor& event, NSAppleEventDescriptor&) {
    machPortDeallocate(static_cast<std::uint32_t>(*event.attributeDescriptorForKeyword(kKeyReplyPortAttribute)->int32Value()));
    delivered.set_value();
    return false;  // no answer
  });
  const auto port = MachPort::port();
  ASSERT_EQ(machPortInsertSendRight(port->machPort()), KernReturn::kSuccess);
  const auto event = eventTo(::getpid());
  event->setAttributeDescriptor(portDescriptor(port->machPort()), kKeyReplyPortAttribute);
  int error = 0;
  std::thread sender([&] { EXPECT_FALSE(sendAppleEvent(*event, kAEWaitReply, 15, error)); });
  delivered.get_future().wait();
  port->invalidate();
  sender.join();
  // Not the timeout: nobody is left to take the answer.
  EXPECT_EQ(error, kConnectionInvalid);
}

TEST_F(AppleEventSendTest, OnlyTheTargetItselfMayTakeItsEvents) {
  korvo::testing::ChildProcess target("/bin/sleep", {"60"});
  // This process listens under the child's id.
  const auto path = appleEventSocketPath(target.pid());
  ASSERT_TRUE(path);
  const UniqueFd impostor(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  const auto address = socketAddress(*path);
  ASSERT_EQ(::bind(impostor.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)), 0);
  ASSERT_EQ(::listen(impostor.get(), 1), 0);
  int error = 0;
  EXPECT_FALSE(sendAppleEvent(*eventTo(target.pid()), kAEWaitReply, 1, error));
  EXPECT_EQ(error, kConnectionInvalid);
  ::unlink(path->c_str());
}

TEST_F(AppleEventSendTest, WithoutAWaitForTheReplyTheSendReturnsAtOnce) {
  bool handled = false;
  handle([&](const NSAppleEventDescriptor&, NSAppleEventDescriptor&) { return handled = true; });
  int error = 1;
  EXPECT_FALSE(sendAppleEvent(*eventTo(::getpid()), kAENoReply, 15, error));
  EXPECT_EQ(error, kNoErr);
  // The event still arrives: a waited-for one sent after it is answered after it.
  EXPECT_TRUE(sendAppleEvent(*eventTo(::getpid()), kAEWaitReply, 15, error));
  EXPECT_TRUE(handled);
}

// Holds a queue's loop busy until released, at the latest when it goes.
class BusyLoop {
 public:
  explicit BusyLoop(SerialQueue& queue) {
    queue.async([busy = released_.get_future().share()] { busy.wait(); });
  }
  ~BusyLoop() { release(); }
  void release() {
    if (!done_) released_.set_value();
    done_ = true;
  }

 private:
  std::promise<void> released_;
  bool done_ = false;
};

TEST_F(AppleEventSendTest, AnEventToABusyTargetWaitsForRoomWithinItsTimeout) {
  handle([](const NSAppleEventDescriptor&, NSAppleEventDescriptor&) { return true; });
  // Each event waits in the socket's backlog until that is full.
  BusyLoop busy(queue);
  int error = kNoErr;
  int waiting = 0;
  for (; waiting < 100; ++waiting) {
    sendAppleEvent(*eventTo(::getpid()), kAENoReply, 0.05, error);
    if (error != kNoErr) break;
  }
  EXPECT_GT(waiting, 0);
  EXPECT_EQ(error, kErrAETimeout) << "a full backlog holds the sender until its timeout";

  auto patient = std::async(std::launch::async, [] {
    int answer = 1;
    sendAppleEvent(*eventTo(::getpid()), kAEWaitReply, 15, answer);
    return answer;
  });
  busy.release();
  EXPECT_EQ(patient.get(), kNoErr);
}

TEST_F(AppleEventSendTest, AnEventWaitingForRoomEndsWithItsReplyPortAndNeverGoes) {
  std::vector<int> handled;
  handle([&handled](const NSAppleEventDescriptor& event, NSAppleEventDescriptor&) {
    const auto what = event.paramDescriptorForKeyword(fourCharCode("what"));
    handled.push_back(what ? what->int32Value().value_or(0) : 0);
    return true;
  });
  BusyLoop busy(queue);
  int error = kNoErr;
  for (int filled = 0; error == kNoErr && filled < 100; ++filled) {
    sendAppleEvent(*eventTo(::getpid()), kAENoReply, 0.05, error);
  }
  ASSERT_EQ(error, kErrAETimeout) << "the backlog never filled";

  const auto port = MachPort::port();
  ASSERT_EQ(machPortInsertSendRight(port->machPort()), KernReturn::kSuccess);
  const auto event = eventTo(::getpid());
  event->setAttributeDescriptor(portDescriptor(port->machPort()), kKeyReplyPortAttribute);
  event->setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(7), fourCharCode("what"));
  std::promise<pid_t> sender;
  auto sending = std::async(std::launch::async, [&event, &sender] {
    sender.set_value(::gettid());
    int answer = kNoErr;
    sendAppleEvent(*event, kAEWaitReply, 10, answer);
    return answer;
  });
  ASSERT_TRUE(korvo::testing::waitUntilBlockedIn(sender.get_future().get(), {SYS_poll, SYS_ppoll, SYS_connect}))
      << "the send never waited";
  port->invalidate();
  const bool ended = sending.wait_for(5s) == std::future_status::ready;
  // A send still waiting gets its room here, so that the test does not wait for its timeout.
  busy.release();
  EXPECT_TRUE(ended) << "the send still waited for room after its reply port went";
  EXPECT_EQ(sending.get(), kConnectionInvalid);

  // Answered after every event the backlog held.
  int last = 1;
  ASSERT_TRUE(sendAppleEvent(*eventTo(::getpid()), kAEWaitReply, 15, last));
  queue.sync([] {});
  EXPECT_EQ(std::count(handled.begin(), handled.end(), 7), 0) << "the event of an ended wait went";
}

TEST_F(AppleEventSendTest, AnEventThatFindsNoDescriptorWaitsWithoutSpinningTheLoopAndIsTakenLater) {
  int handled = 0;
  handle([&handled](const NSAppleEventDescriptor&, NSAppleEventDescriptor&) { return ++handled; });
  std::atomic<int> passes{0};
  const auto observer = queue.runLoop().addPassObserver([&passes] { ++passes; });
  // One event first, while descriptors are free: the sanitizers' type
  // checks need descriptors of their own, once per type.
  int error = 1;
  ASSERT_TRUE(sendAppleEvent(*eventTo(::getpid()), kAEWaitReply, 15, error));
  const auto path = appleEventSocketPath(::getpid());
  const auto address = socketAddress(*path);
  const auto wire = encodeAppleEvent(*eventTo(::getpid()));
  ASSERT_TRUE(path && address && wire);
  // Made while descriptors are free; connecting takes none.
  const UniqueFd sender(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(enableSenderCredentials(sender.get()));
  int spun = 0;
  {
    const korvo::testing::FewDescriptorsLeft none(0);
    if (::connect(sender.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0 &&
        sendMachMessage(sender.get(), wire->bytes)) {
      passes = 0;
      std::this_thread::sleep_for(300ms);
      spun = passes;
    }
  }
  queue.runLoop().removePassObserver(observer);
  // A few passes for the retries; a loop that keeps finding the socket ready turns thousands of times.
  EXPECT_LT(spun, 50) << "the loop spun on a connection it could not take";
  EXPECT_EQ(waitForMessage(sender.get(), -1, std::chrono::steady_clock::now() + 5s), WaitResult::kReadable)
      << "the event was never taken";
  EXPECT_EQ(receiveMachMessage(sender.get()).status, ReceiveStatus::kMessage);
  EXPECT_EQ(handled, 2);
}

TEST_F(AppleEventSendTest, TheSendSelectorIsLookedUpByName) {
  handle([](const NSAppleEventDescriptor&, NSAppleEventDescriptor&) { return true; });
  const auto event = eventTo(::getpid());
  ASSERT_TRUE(event->respondsToSelector("sendEventWithOptions:timeout:error:"));
  int error = 1;
  EXPECT_TRUE(event->method<SendEventSelector>("sendEventWithOptions:timeout:error:")(kAEWaitReply, 15, &error));
  EXPECT_EQ(error, kNoErr);
  testing::ClassOverride stripped(appleEventDescriptorClassDefinition, "sendEventWithOptions:timeout:error:");
  EXPECT_FALSE(eventTo(::getpid())->respondsToSelector("sendEventWithOptions:timeout:error:"));
}

}  // namespace
}  // namespace korvo::platform
