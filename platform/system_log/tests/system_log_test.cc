// Log lines as they reach standard error: the message as it stands plus a newline, also when
// standard error is a non-blocking pipe that is full when the line comes, and a log whose
// reader has gone ends nothing.
#include "platform/system_log/system_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <thread>

#include "common/unique_fd.h"

namespace korvo::platform {
namespace {

// Standard error goes into a pipe for the test's lifetime.
class SystemLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read_end_ = UniqueFd(ends[0]);
    UniqueFd write_end(ends[1]);
    saved_stderr_ = UniqueFd(::dup(STDERR_FILENO));
    ASSERT_GE(saved_stderr_.get(), 0);
    ASSERT_EQ(::dup2(write_end.get(), STDERR_FILENO), STDERR_FILENO);
  }
  void TearDown() override { ::dup2(saved_stderr_.get(), STDERR_FILENO); }

  // Everything written so far, once standard error is put back.
  std::string drain() {
    ::dup2(saved_stderr_.get(), STDERR_FILENO);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(read_end_.get(), buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

  UniqueFd read_end_;
  UniqueFd saved_stderr_;
};

TEST_F(SystemLogTest, WritesTheMessageAsItStandsAsOneLine) {
  NSLog("rtclog_uploader upload_log");
  NSLog("directives stay: %d %s %@ %n");
  NSLog("");
  EXPECT_EQ(drain(), "rtclog_uploader upload_log\ndirectives stay: %d %s %@ %n\n\n");
}

TEST_F(SystemLogTest, WaitsForRoomInAFullNonBlockingStream) {
  ASSERT_EQ(::fcntl(STDERR_FILENO, F_SETFL, ::fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK), 0);
  std::string filled;
  const std::string chunk(4096, 'x');
  ssize_t put = 0;
  while ((put = ::write(STDERR_FILENO, chunk.data(), chunk.size())) > 0) {
    filled.append(chunk, 0, static_cast<std::size_t>(put));
  }
  ASSERT_EQ(errno, EAGAIN);

  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(read_end_.get(), buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(got));
      if (received.size() > filled.size() && received.back() == '\n') break;
    }
  });
  NSLog("the line after a full pipe");
  reader.join();
  EXPECT_EQ(received, filled + "the line after a full pipe\n");
}

TEST_F(SystemLogTest, AReaderThatHasGoneEndsNothingAndLeavesNoSignalBehind) {
  // The default action, as in a program that ignores nothing: a delivered SIGPIPE ends it.
  const auto saved_action = std::signal(SIGPIPE, SIG_DFL);
  read_end_.reset();
  NSLog("nobody reads this");
  NSLog("nor this");
  sigset_t pending;
  sigset_t blocked;
  ASSERT_EQ(sigpending(&pending), 0);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
  std::signal(SIGPIPE, saved_action);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  EXPECT_EQ(sigismember(&blocked, SIGPIPE), 0);
}

}  // namespace
}  // namespace korvo::platform
