#include <gtest/gtest.h>

#include "common/testing/child_process.h"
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

}  // namespace
}  // namespace korvo::platform
