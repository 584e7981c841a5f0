/*
 * Tests the machine token's parsing and derivation, the token ledger's contract, and the bdsdk
 * entry points linked into this program. Those entry points are expected to report
 * readMachineToken's result as the init code. The ledger and the callback record are process-wide,
 * so each test releases every token it takes.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/bastide/bdsdk.h"
#include "platform/bastide/machine_token.h"
#include "platform/bastide/token_ledger.h"

namespace korvo::platform::bastide {
namespace {

// Upper-case digits pass, and only one trailing line feed is allowed.
TEST(BastideMachineToken, ParsesTheMachineIdFileFormOnly) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"0123456789abcdef0123456789abcdef\n", true},
      {"0123456789ABCDEF0123456789abcdef", true},
      {"0123456789abcdef0123456789abcde\n", false},    // 31 digits
      {"0123456789abcdef0123456789abcdef0\n", false},  // 33 digits
      {"0123456789abcdef0123456789abcdeg\n", false},
      {"uninitialized\n", false},
      {"", false},
      {"0123456789abcdef0123456789abcdef\n\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseMachineId(c.text).has_value(), c.valid) << c.text;
}

// A fixed vector, so changing the application id, the HMAC's key and message order or the bit
// masks changes this string.
TEST(BastideMachineToken, IsTheApplicationSpecificIdNotTheMachineId) {
  // Computed independently (Python's hmac over the same application id).
  const MachineId id = *parseMachineId("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(appSpecificToken(id), "26419149e53d4a5c8dde3f4809b2ebfb");
}

TEST(BastideMachineToken, ThisMachineGivesAVersion4IdOtherThanItsMachineId) {
  std::string token;
  if (readMachineToken(token) != 0) GTEST_SKIP() << "no machine id on this machine";
  ASSERT_EQ(token.size(), 32u);
  // Digit 12 is byte 6's forced version nibble; digit 16 is byte 8's high nibble under the variant
  // bits 10.
  EXPECT_EQ(token[12], '4');
  EXPECT_NE(std::string("89ab").find(token[16]), std::string::npos);
}

TEST(BastideLedger, ReleasesEachTokenOnceAndChecksTheSubmissionContract) {
  EXPECT_EQ(checkSubmission("erin"), SUBMIT_WITHOUT_TOKEN);
  const char* empty = handOutToken("");
  // The ledger counts only a held token with text, so an empty one leaves submission refused.
  EXPECT_EQ(checkSubmission("erin"), SUBMIT_WITHOUT_TOKEN) << "an empty token is no token";
  EXPECT_TRUE(releaseToken(empty));

  const char* token = handOutToken("abc");
  EXPECT_STREQ(token, "abc");
  EXPECT_EQ(checkSubmission(nullptr), SUBMIT_NULL_ACCOUNT);
  EXPECT_EQ(checkSubmission(""), SUBMIT_BAD_LENGTH);
  EXPECT_EQ(checkSubmission(std::string(513, 'a').c_str()), SUBMIT_BAD_LENGTH);
  // 0xC3 starts a two-byte sequence but '(' is no continuation byte.
  EXPECT_EQ(checkSubmission("\xC3("), SUBMIT_NOT_UTF8);
  EXPECT_EQ(checkSubmission(std::string(512, 'a').c_str()), SUBMIT_OK);
  EXPECT_EQ(checkSubmission("erin"), SUBMIT_TWICE);
  EXPECT_TRUE(releaseToken(token));
  EXPECT_FALSE(releaseToken(token)) << "a second release";
  // Release matches addresses, so a literal with the same text is not held.
  EXPECT_FALSE(releaseToken("abc")) << "an address never handed out";
}

struct CallbackRecord {
  std::mutex mutex;
  std::condition_variable called;
  bool done = false;
  int32_t code = -1;
};
// Global, because the library calls back with a null context and no way to reach a local.
CallbackRecord record;

void record_callback(void* context, int32_t code) {
  EXPECT_EQ(context, nullptr);
  std::lock_guard lock(record.mutex);
  record.done = true;
  record.code = code;
  record.called.notify_all();
}

TEST(BastideLibrary, CallsBackOnceInitialisedAndThenHandsOutTheMachineToken) {
  EXPECT_EQ(bdsdk_get_token(0), nullptr) << "before initialisation";
  std::string expected;
  const int32_t expected_code = readMachineToken(expected);
  bdsdk_init(0, record_callback);
  std::unique_lock lock(record.mutex);
  // Waits because the callback may come from another thread; ten seconds bounds a library that
  // never calls back.
  ASSERT_TRUE(record.called.wait_for(lock, std::chrono::seconds(10), [] { return record.done; }));
  ASSERT_EQ(record.code, expected_code);
  if (expected_code != 0) GTEST_SKIP() << "no machine id on this machine";
  const char* token = bdsdk_get_token(7);
  ASSERT_NE(token, nullptr);
  // Compares text: the const char* is compared as a std::string.
  EXPECT_EQ(token, expected);
  EXPECT_EQ(bdsdk_submit_account("erin"), 0);
  bdsdk_release_token(token);
}

}  // namespace
}  // namespace korvo::platform::bastide
