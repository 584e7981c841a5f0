#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cerrno>

#include "common/testing/child_process.h"
#include "common/testing/refused_calls.h"
#include "platform/notifications/darwin_notify_center.h"
#include "platform/notifications/distributed_notification_center.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

using korvo::testing::ChildProcess;

// The observer helper in a process of its own, printing what it saw.
ChildProcess observer(const char* kind) {
  return ChildProcess(KORVO_NOTIFY_HELPER, {kind, "app.Changed"},
                      korvo::testing::ChildOutput::piped());
}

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
    ChildProcess first = observer(test.kind);
    ChildProcess second = observer(test.kind);
    ASSERT_EQ(first.readLine(), "ready");
    ASSERT_EQ(second.readLine(), "ready");

    test.postOtherKind();  // would be printed first if it crossed over
    test.post();

    for (ChildProcess* helper : {&first, &second}) {
      EXPECT_EQ(helper->readLine(), test.expected);
      EXPECT_EQ(helper->wait(), 0);
    }
  }
}

// A process the system gives no thread or no descriptor for the listener is
// refused its observer and goes on: the helper tells by its status 1, never
// by ending on an exception.
TEST(NotificationsAcrossProcesses, AnObserverWithoutItsListenersThreadOrDescriptorIsRefused) {
  using korvo::testing::Refusal;
  const struct {
    const char* kind;
    const char* missing;
    Refusal refusal;
  } cases[] = {
      {"distributed", "thread", Refusal(true, {})},
      {"darwin", "thread", Refusal(true, {})},
      {"distributed", "wake-up descriptor", Refusal(false, {{__NR_eventfd2, EMFILE}})},
      {"darwin", "wake-up descriptor", Refusal(false, {{__NR_eventfd2, EMFILE}})},
  };
  testing::IsolatedUserDirs runtime;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " without its " + c.missing);
    auto helper = korvo::testing::startedUnder(c.refusal, [&] { return observer(c.kind); });
    ASSERT_TRUE(helper && helper->started());
    EXPECT_EQ(helper->readLine(), "");
    EXPECT_EQ(helper->wait(), 1);
  }
}

}  // namespace
}  // namespace korvo::platform
