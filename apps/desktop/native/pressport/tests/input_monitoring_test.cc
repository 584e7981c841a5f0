// The Input Monitoring words, and a request that prompts only while the
// status is undetermined.
#include "apps/desktop/native/pressport/input_monitoring.h"

#include <gtest/gtest.h>

#include "platform/hid/testing/hid_testing.h"

namespace korvo::pressport {
namespace {

using platform::HidAccessType;

// Each row sets the access status and the answer the user would give a prompt, then checks the
// status word before and after a request. A prompt happens only for the unknown status, and there
// the user's choice decides both the answer and the later word. Granted answers true and denied
// answers false without any prompt.
TEST(InputMonitoring, StatusWordsAndRequests) {
  const struct {
    HidAccessType status;
    bool userGrants;
    const char* word;
    bool requestAnswer;
    int prompts;
    const char* wordAfter;
  } cases[] = {
      {HidAccessType::kGranted, false, "granted", true, 0, "granted"},
      {HidAccessType::kDenied, true, "denied", false, 0, "denied"},
      {HidAccessType::kUnknown, true, "notDetermined", true, 1, "granted"},
      {HidAccessType::kUnknown, false, "notDetermined", false, 1, "denied"},
  };
  for (const auto& c : cases) {
    platform::testing::resetHid();
    platform::testing::setInputMonitoringAccess(c.status, c.userGrants);
    EXPECT_EQ(inputMonitoringStatus(), c.word);
    EXPECT_EQ(requestInputMonitoringAccess(), c.requestAnswer) << c.word;
    EXPECT_EQ(platform::testing::inputMonitoringRequestCount(), c.prompts) << c.word;
    EXPECT_EQ(inputMonitoringStatus(), c.wordAfter);
  }
  platform::testing::resetHid();
}

}  // namespace
}  // namespace korvo::pressport
