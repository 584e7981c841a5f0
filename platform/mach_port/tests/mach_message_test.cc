/*
 * Tests the message transport over socket pairs: one message carries its bytes, passed descriptors
 * and the sender's credentials together; limits are checked before anything is sent; a message
 * that arrives without credentials is refused. A full queue makes a try-send report kFull instead
 * of blocking, and waitForRoom tells when space returns. waitForMessage ends on a message on the
 * watched socket, on one on the wake socket, or at its deadline.
 */
#include "platform/mach_port/mach_message.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/runtime_dirs/socket_room.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;

TEST(MachMessage, BytesRightsAndTheSenderCrossTogether) {
  auto pair = makeMessageSocketPair();
  ASSERT_TRUE(pair);
  const UniqueFd file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int rights[] = {file.get()};
  ASSERT_TRUE(sendMachMessage(pair->first.get(), "hello", rights));

  ReceiveResult received = receiveMachMessage(pair->second.get());
  ASSERT_EQ(received.status, ReceiveStatus::kMessage);
  EXPECT_EQ(received.message.bytes, "hello");
  EXPECT_EQ(received.message.sender.pid, ::getpid());
  EXPECT_EQ(received.message.sender.uid, ::getuid());
  ASSERT_EQ(received.message.rights.size(), 1u);
  // Equal st_rdev shows the received right still refers to /dev/null, though under another
  // descriptor number.
  struct stat sent {}, got {};
  ASSERT_EQ(::fstat(file.get(), &sent), 0);
  ASSERT_EQ(::fstat(received.message.rights[0].get(), &got), 0);
  EXPECT_EQ(sent.st_rdev, got.st_rdev);
  EXPECT_NE(received.message.rights[0].get(), file.get()) << "a right of its own";

  // With the only message taken, a second read answers kNothing instead of blocking; once the peer
  // end is closed, it answers kClosed.
  EXPECT_EQ(receiveMachMessage(pair->second.get()).status, ReceiveStatus::kNothing);
  pair->first.reset();
  EXPECT_EQ(receiveMachMessage(pair->second.get()).status, ReceiveStatus::kClosed);
}

TEST(MachMessage, TheSenderIsTheProcessThatSent) {
  auto pair = makeMessageSocketPair();
  ASSERT_TRUE(pair);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child exits 0 only if its send succeeded, so the exit-status check below also checks the
  // send; the credentials must then name the child, not this process.
  if (child == 0) ::_exit(sendMachMessage(pair->first.get(), "from the child") ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const ReceiveResult received = receiveMachMessage(pair->second.get());
  ASSERT_EQ(received.status, ReceiveStatus::kMessage);
  EXPECT_EQ(received.message.sender.pid, child);
}

TEST(MachMessage, WhatBreaksTheLimitsIsNotSent) {
  auto pair = makeMessageSocketPair();
  ASSERT_TRUE(pair);
  const int five[] = {0, 0, 0, 0, 0};
  // An empty message, one byte over kMaxMachMessageBytes, and one carrying five rights are all
  // refused, while exactly kMaxMachMessageBytes still goes through and arrives whole.
  EXPECT_FALSE(sendMachMessage(pair->first.get(), ""));
  EXPECT_FALSE(sendMachMessage(pair->first.get(), std::string(kMaxMachMessageBytes + 1, 'x')));
  EXPECT_FALSE(sendMachMessage(pair->first.get(), "x", five));
  EXPECT_TRUE(sendMachMessage(pair->first.get(), std::string(kMaxMachMessageBytes, 'x')));
  EXPECT_EQ(receiveMachMessage(pair->second.get()).message.bytes.size(), kMaxMachMessageBytes);
}

TEST(MachMessage, AMessageWithoutItsSendersCredentialsIsRefused) {
  int ends[2];
  // Made by hand rather than with makeMessageSocketPair, so the message arrives without its
  // sender's credentials and the receive refuses it.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  const UniqueFd sender(ends[0]), receiver(ends[1]);
  ASSERT_TRUE(sendMachMessage(sender.get(), "who am I"));
  EXPECT_EQ(receiveMachMessage(receiver.get()).status, ReceiveStatus::kRefused);
}

TEST(MachMessage, AFullQueueFailsTheSendInsteadOfHoldingIt) {
  auto pair = makeMessageSocketPair();
  ASSERT_TRUE(pair);
  const std::string big(kMaxMachMessageBytes, 'x');
  int sent = 0;
  while (sendMachMessage(pair->first.get(), big) && sent < 10'000) ++sent;
  EXPECT_LT(sent, 10'000);
  EXPECT_GT(sent, 0);
  EXPECT_EQ(trySendMachMessage(pair->first.get(), big), SendStatus::kFull);
  // While the queue stays full, waitForRoom gives up at its 20 ms deadline.
  EXPECT_FALSE(waitForRoom(pair->first.get(), std::chrono::steady_clock::now() + 20ms));
  // Draining every queued message frees space, so the next waitForRoom should not need its 5 s
  // limit.
  while (receiveMachMessage(pair->second.get()).status == ReceiveStatus::kMessage) {
  }
  EXPECT_TRUE(waitForRoom(pair->first.get(), std::chrono::steady_clock::now() + 5s));
  EXPECT_EQ(trySendMachMessage(pair->first.get(), big), SendStatus::kSent);
  pair->second.reset();
  EXPECT_EQ(trySendMachMessage(pair->first.get(), big), SendStatus::kFailed) << "the peer is gone";
}

TEST(MachMessage, AWaitEndsOnAMessageAWakeOrItsDeadline) {
  auto pair = makeMessageSocketPair();
  auto wake = makeMessageSocketPair();
  ASSERT_TRUE(pair && wake);
  const auto soon = [] { return std::chrono::steady_clock::now() + 20ms; };
  // No message and no wake: the 20 ms deadline ends the wait.
  EXPECT_EQ(waitForMessage(pair->second.get(), wake->second.get(), soon()), WaitResult::kTimedOut);
  ASSERT_TRUE(sendMachMessage(wake->first.get(), "wake"));
  // A message on the wake socket ends the wait as kWoken even though the watched socket is empty.
  EXPECT_EQ(waitForMessage(pair->second.get(), wake->second.get(), soon()), WaitResult::kWoken);
  // -1 means no wake socket, so the wake message still queued there is not seen.
  EXPECT_EQ(waitForMessage(pair->second.get(), -1, soon()), WaitResult::kTimedOut);
  ASSERT_TRUE(sendMachMessage(pair->first.get(), "message"));
  // With no deadline, the wait returns only because a message is already queued.
  EXPECT_EQ(waitForMessage(pair->second.get(), -1, std::nullopt), WaitResult::kReadable);
}

}  // namespace
}  // namespace korvo::platform
