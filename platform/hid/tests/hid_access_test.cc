// Input Monitoring as a test sets it: checks answer the setting, and a
// request asks the user only while the status is undetermined.
#include "platform/hid/hid_access.h"

#include <gtest/gtest.h>

#include "platform/hid/testing/hid_testing.h"

namespace korvo::platform {
namespace {

// Each test starts from a reset system, since the fixture resets it on the way out.
class HidAccessTest : public ::testing::Test {
 protected:
  // Without this reset, the access setting and the request count would carry over into the next
  // test.
  ~HidAccessTest() override { testing::resetHid(); }
};

TEST_F(HidAccessTest, ARequestWhileUndeterminedTakesTheUsersAnswerForGood) {
  // Each pass sets the status afresh, so the granting pass cannot decide the denying one.
  for (const bool grants : {true, false}) {
    testing::setInputMonitoringAccess(HidAccessType::kUnknown, grants);
    // A check alone never asks the user, so the status stays undetermined until the request.
    EXPECT_EQ(hidCheckAccess(HidRequestType::kListenEvent), HidAccessType::kUnknown);
    EXPECT_EQ(hidRequestAccess(HidRequestType::kListenEvent), grants);
    EXPECT_EQ(hidCheckAccess(HidRequestType::kListenEvent),
              grants ? HidAccessType::kGranted : HidAccessType::kDenied);
  }
}

TEST_F(HidAccessTest, ARequestOnceDecidedAnswersTheDecision) {
  testing::setInputMonitoringAccess(HidAccessType::kDenied, true);
  // Once decided, a request answers the decision even when requestGrants is set.
  EXPECT_FALSE(hidRequestAccess(HidRequestType::kListenEvent));
  testing::setInputMonitoringAccess(HidAccessType::kGranted);
  EXPECT_TRUE(hidRequestAccess(HidRequestType::kListenEvent));
  // Both requests are counted, although neither asked the user.
  EXPECT_EQ(testing::inputMonitoringRequestCount(), 2);
}

TEST_F(HidAccessTest, WithoutASettingTheAnswerIsWhetherInputDevicesCanBeRead) {
  // After reset there is no setting, so the answer does not come from the settings; the test asks
  // only that it be decided and that a request agree with a check.
  const HidAccessType status = hidCheckAccess(HidRequestType::kListenEvent);
  EXPECT_NE(status, HidAccessType::kUnknown);
  EXPECT_EQ(hidRequestAccess(HidRequestType::kListenEvent), status == HidAccessType::kGranted);
}

}  // namespace
}  // namespace korvo::platform
