// The notification-settings stand-in answers on its own thread, late or never
// when told to.
#include "platform/user_notifications/notification_center.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/user_notifications/testing/user_notifications_testing.h"

namespace korvo::platform {
namespace {

using namespace std::chrono_literals;

class UserNotificationCenterTest : public ::testing::Test {
 protected:
  // Puts status, delay and withholding back to their defaults. The center's settings are
  // process-wide, so the next test would otherwise inherit them.
  ~UserNotificationCenterTest() override {
    testing::setAuthorizationStatus(0);
    testing::setSettingsDelay(0ms);
    testing::setSettingsNeverAnswer(false);
  }

  struct Answer {
    std::int64_t status;
    std::thread::id thread;
  };

  std::future<Answer> ask() {
    // The promise is shared so that the completion, which runs later on the center's thread, keeps
    // it alive after ask has returned.
    auto promise = std::make_shared<std::promise<Answer>>();
    UserNotificationCenter::current().getNotificationSettings([promise](NotificationSettings s) {
      promise->set_value({s.authorizationStatus, std::this_thread::get_id()});
    });
    return promise->get_future();
  }
};

TEST_F(UserNotificationCenterTest, AnswersTheStatusOnItsOwnThread) {
  // 5 and -1 lie outside the documented statuses, checking that any value passes through
  // unchanged.
  for (const std::int64_t status : {0, 1, 2, 3, 4, 5, -1}) {
    testing::setAuthorizationStatus(status);
    auto answer = ask();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    const Answer got = answer.get();
    EXPECT_EQ(got.status, status);
    EXPECT_NE(got.thread, std::this_thread::get_id());
  }
}

TEST_F(UserNotificationCenterTest, AnswersLateWhenDelayed) {
  testing::setAuthorizationStatus(2);
  testing::setSettingsDelay(100ms);
  const auto started = std::chrono::steady_clock::now();
  auto answer = ask();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  // Measured on the steady clock: the answer comes no sooner than the 100 ms delay.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  EXPECT_EQ(answer.get().status, 2);
}

TEST_F(UserNotificationCenterTest, NeverAnswersWhenToldAndLetsGoOfTheCompletion) {
  testing::setSettingsNeverAnswer(true);
  const std::int64_t before = testing::settingsRequestCount();
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  bool called = false;
  UserNotificationCenter::current().getNotificationSettings(
      [held = std::move(held), &called](NotificationSettings) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(watch.expired());
  // A dropped request is still counted.
  EXPECT_EQ(testing::settingsRequestCount(), before + 1);
}

}  // namespace
}  // namespace korvo::platform
