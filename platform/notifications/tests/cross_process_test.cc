#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "platform/notifications/darwin_notify_center.h"
#include "platform/notifications/distributed_notification_center.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

extern char** environ;

namespace korvo::platform {
namespace {

// The observer helper running as a child, its output read line by line.
class HelperProcess {
 public:
  explicit HelperProcess(std::vector<std::string> arguments) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    arguments.insert(arguments.begin(), KORVO_NOTIFY_HELPER);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    output_ = output[0];
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  // The next line, or what came before the deadline or the end of output.
  std::string readLine() {
    std::string line;
    char byte = 0;
    pollfd readable{output_, POLLIN, 0};
    while (::poll(&readable, 1, 10'000) == 1 && ::read(output_, &byte, 1) == 1 && byte != '\n') line += byte;
    return line;
  }

  int exitStatus() {
    int status = 0;
    if (::waitpid(std::exchange(pid_, -1), &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

void postDistributed() {
  ASSERT_TRUE(DistributedNotificationCenter::defaultCenter().postNotification("app.Changed", "app"));
}

void postDarwin() { ASSERT_TRUE(DarwinNotifyCenter::shared().postNotification("app.Changed")); }

TEST(NotificationsAcrossProcesses, PostReachesEveryObservingProcessOfItsKindOnly) {
  struct Case {
    const char* kind;
    void (*postOtherKind)();
    void (*post)();
    const char* expected;
  };
  const Case cases[] = {
      {"distributed", postDarwin, postDistributed, "app.Changed app"},
      {"darwin", postDistributed, postDarwin, "app.Changed -"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.kind);
    testing::IsolatedUserDirs runtime;
    HelperProcess first({test.kind, "app.Changed"});
    HelperProcess second({test.kind, "app.Changed"});
    ASSERT_EQ(first.readLine(), "ready");
    ASSERT_EQ(second.readLine(), "ready");

    test.postOtherKind();  // would be printed first if it crossed over
    test.post();

    for (HelperProcess* helper : {&first, &second}) {
      EXPECT_EQ(helper->readLine(), test.expected);
      EXPECT_EQ(helper->exitStatus(), 0);
    }
  }
}

}  // namespace
}  // namespace korvo::platform
