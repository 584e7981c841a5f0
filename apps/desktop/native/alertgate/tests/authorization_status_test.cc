// The status words, the bundle gate, and the bounded wait, including a
// completion that arrives after the caller has given up.
#include "apps/desktop/native/alertgate/authorization_status.h"

#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace korvo::alertgate {
namespace {

using namespace std::chrono_literals;

TEST(AuthorizationStatus, MapsEveryStatusToAWord) {
  // The cases sit on the edges: 4 is the last granted value, 5 and -1 fall just outside, and
  // INT64_MAX checks the top of the range.
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "notDetermined"}, {1, "denied"}, {2, "granted"},       {3, "granted"},
      {4, "granted"},       {5, "unknown"}, {-1, "unknown"},     {INT64_MAX, "unknown"},
  };
  for (const auto& [status, word] : cases) EXPECT_EQ(authorizationStatusWord(status), word);
}

TEST(AuthorizationStatus, AsksOnlyFromAnApplicationBundle) {
  // Neither the ".zip" path nor the ".APP" path asks, since the extension must be exactly "app".
  const std::pair<std::optional<std::filesystem::path>, bool> cases[] = {
      {std::nullopt, false},
      {"/usr/bin", false},
      {"/Applications/Korvo.app.zip", false},
      {"/Applications/Korvo.APP", false},
      {"/Applications/Korvo.app", true},
  };
  for (const auto& [bundle, asks] : cases) {
    int requests = 0;
    // The completion runs synchronously inside the request with status 1, so an asking case
    // answers "denied" and a skipped one "unknown".
    const std::string word = alertgateStatus(bundle, [&](auto completion) {
      ++requests;
      completion(1);
    });
    EXPECT_EQ(requests, asks ? 1 : 0) << bundle.value_or("(none)");
    EXPECT_EQ(word, asks ? "denied" : "unknown");
  }
}

TEST(AuthorizationStatus, WaitsForAnAnswerFromAnotherThread) {
  std::thread answering;
  const std::string word = awaitAuthorizationStatus(
      [&](auto completion) {
        // The completion is copied into the thread and answers after 20 ms, far inside the 10 s
        // wait.
        answering = std::thread([completion] {
          std::this_thread::sleep_for(20ms);
          completion(3);
        });
      },
      10s);
  // Joined only after the wait returns, so the std::thread is not destroyed while still joinable.
  answering.join();
  EXPECT_EQ(word, "granted");
}

TEST(AuthorizationStatus, ALateOrMissingAnswerIsUnknownAndHarmless) {
  std::function<void(std::int64_t)> held;
  EXPECT_EQ(awaitAuthorizationStatus([&](auto completion) { held = completion; }, 10ms),
            "unknown");
  // The caller has returned; the completion still has a slot to write to.
  held(2);
  // Dropping the held completion releases the test's share of the answer slot.
  held = nullptr;
  EXPECT_EQ(awaitAuthorizationStatus([](auto) {}, 10ms), "unknown");
}

}  // namespace
}  // namespace korvo::alertgate
