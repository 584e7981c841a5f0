/*
 * Runs probe_main end to end with everything around it injected: a scripted bdsdk library, pipes
 * for standard input, output and error, a keychain status, a canned indicator list, a pause
 * recorder and a short init wait. Each run returns the exit status, both streams, the library's
 * call log, the recorded pauses and the elapsed time. The tests check these against the expected
 * sequence of init, callback, token fetch, account submit and release. The status seen is 0 when a
 * report is written, 1 for a library or keychain failure, and 101 for an abnormal end.
 */
#include "identity-probe/probe_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "platform/bastide/testing/bdsdk_script.h"

namespace korvo::hostsense {
namespace {

using namespace std::chrono_literals;
using platform::bastide::testing::BastideScript;
using platform::bastide::testing::CallbacksFrom;
using platform::bastide::testing::bastideCalls;
using platform::bastide::testing::joinBastideThread;
using platform::bastide::testing::setBastideScript;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = 400ms;  // the init wait, scaled down
// The golden line without its closing brace, where account members would go.
const std::string kGoldenHead =
    R"({"machineToken":"abc","machineType":"44bc2cf591ad770999","machineCode":"ac89c58900e4cf770b",)"
    R"("vmInfo":{"isVm":false,"brand":"None","percentage":0,"vmTypeCode":91})";

// Both ends stay empty if pipe2 fails. Nothing reads the output pipes until probe_main returns, so
// everything it writes must fit in the pipe buffer.
struct Pipe {
  Pipe() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read_end = UniqueFd(ends[0]);
      write_end = UniqueFd(ends[1]);
    }
  }
  // Closing this process's write end first lets read reach end of file, and the loop also stops on
  // a read error.
  std::string drain() {
    write_end.reset();
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(read_end.get(), buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }
  UniqueFd read_end, write_end;
};

// Read through scripted_keychain. SetUp resets it to 0 so that one test's failure status does not
// carry over into the next.
int32_t keychain_status = 0;
int32_t scripted_keychain() { return keychain_status; }

struct ProbeRun {
  int status = -1;
  std::string out, err;
  std::vector<std::string> calls;
  std::vector<std::chrono::nanoseconds> pauses;
  Clock::duration elapsed{};
};

class HostsenseProbeMain : public ::testing::Test {
 protected:
  void SetUp() override { keychain_status = 0; }
  void TearDown() override { joinBastideThread(); }

  // Input is written before probe_main starts and the write end is then closed, so the probe sees
  // end of file right after the input, or at once when there is none. The input must therefore fit
  // in the pipe buffer.
  ProbeRun run(BastideScript script, std::vector<std::string_view> arguments = {"hostsense"},
          std::optional<std::string> input = std::nullopt) {
    setBastideScript(std::move(script));
    Pipe in, out, err;
    if (input) {
      EXPECT_EQ(::write(in.write_end.get(), input->data(), input->size()), static_cast<ssize_t>(input->size()));
    }
    in.write_end.reset();
    ProbeEnvironment environment{
        .disable_keychain_interaction = scripted_keychain,
        .library = {bdsdk_init, bdsdk_get_token, bdsdk_submit_account, bdsdk_release_token},
        .collect_indicators = [this]() -> std::optional<std::vector<Indicator>> {
          // With detectors_start false, the collection reports failure, just as when a detector
          // thread cannot start.
          if (!detectors_start) return std::nullopt;
          return indicators;
        },
        .input = in.read_end.get(),
        .output = output_closed ? -1 : out.write_end.get(),
        .error = err.write_end.get(),
        .init_wait = init_wait,
    };
    ProbeRun result;
    // The recorder only stores each length, so a pause costs no time here.
    environment.pause = [&result](std::chrono::nanoseconds length) { result.pauses.push_back(length); };
    const auto started = Clock::now();
    result.status = probe_main(arguments, environment);
    result.elapsed = Clock::now() - started;
    // Waits for the library thread, so that late callbacks appear in the call log before it is
    // read.
    joinBastideThread();
    result.out = out.drain();
    result.err = err.drain();
    result.calls = bastideCalls();
    return result;
  }

  std::vector<Indicator> indicators;
  bool detectors_start = true;
  bool output_closed = false;
  std::chrono::nanoseconds init_wait = kWait;
};

// Each scripted callback pairs a delay in milliseconds with the code it reports.
BastideScript callbacks(CallbacksFrom from, std::vector<platform::bastide::testing::ScriptedCallback> list) {
  BastideScript script;
  script.callbacks_from = from;
  script.callbacks = std::move(list);
  return script;
}

TEST_F(HostsenseProbeMain, ACallbackFromInsideInitNeedsNoWait) {
  // Only the clock can show a wait here: nothing would end one before its
  // limit, and then the flag would be set and the run go on as without it.
  init_wait = 20s;
  const ProbeRun result = run({}, {"hostsense", "-5"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, kGoldenHead + "}\n");
  EXPECT_EQ(result.err, "");
  EXPECT_LT(result.elapsed, init_wait / 2);
  // The -5 from the arguments reaches both init and get_token.
  EXPECT_EQ(result.calls, (std::vector<std::string>{"init -5", "callback 0", "get_token -5", "release"}));
}

// An error code from the init callback ends the run with status 1, before any token is fetched and
// with nothing on output. The 400 ms limit prints as 0s.
TEST_F(HostsenseProbeMain, InitOutcomesEndTheRunAsTheyShould) {
  const struct {
    const char* name;
    BastideScript script;
    int status;
    std::string err;
    bool token_fetched;
  } cases[] = {
      {"code 0 from a thread within the wait", callbacks(CallbacksFrom::LIBRARY_THREAD, {{200, 0}}), 0, "", true},
      {"code 3 from a thread", callbacks(CallbacksFrom::LIBRARY_THREAD, {{50, 3}}), 1,
       "bdsdk init callback reported error code 3\n", false},
      {"the code stored last counts", callbacks(CallbacksFrom::INSIDE_INIT, {{0, 0}, {0, 7}}), 1,
       "bdsdk init callback reported error code 7\n", false},
      {"a later code 0 repairs an earlier error", callbacks(CallbacksFrom::INSIDE_INIT, {{0, -7}, {0, 0}}), 0, "",
       true},
      {"no callback at all", callbacks(CallbacksFrom::NEVER, {}), 1, "bdsdk init callback timed out after 0s\n",
       false},
  };
  for (const auto& c : cases) {
    const ProbeRun result = run(c.script);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.out, c.status == 0 ? kGoldenHead + "}\n" : "") << c.name;
    const bool fetched = std::find(result.calls.begin(), result.calls.end(), "get_token 0") != result.calls.end();
    EXPECT_EQ(fetched, c.token_fetched) << c.name;
  }
}

TEST_F(HostsenseProbeMain, TheWaitEndsAtItsLimitAndALateCallbackTouchesNothingDestroyed) {
  const ProbeRun result = run(callbacks(CallbacksFrom::LIBRARY_THREAD, {{1000, 0}}));
  // The timeout shows the wait gave up before the callback came; the clock
  // shows it waited its whole limit.
  EXPECT_EQ(result.err, "bdsdk init callback timed out after 0s\n");
  EXPECT_GE(result.elapsed, kWait);
  // joinBastideThread() let the late callback run against the process-wide state.
  EXPECT_EQ(result.calls.back(), "callback 0");
}

TEST_F(HostsenseProbeMain, ASecondCallbackWaitsUntilTheTokenIsReleased) {
  // The second callback comes while the main routine holds INIT_DONE's lock
  // (a slow bdsdk_get_token): it may store its code but returns only after
  // the release, and its code no longer counts.
  BastideScript script = callbacks(CallbacksFrom::LIBRARY_THREAD, {{0, 0}, {50, 9}});
  // The second callback is due at 50 ms, well inside the 250 ms that get_token takes.
  script.get_token_delay_ms = 250;
  const ProbeRun result = run(script, {"hostsense", "--account-stdin"}, "[\"erin\"]\n");
  EXPECT_EQ(result.status, 0) << result.err;
  // Returns the calls' size when the call is missing, so the ASSERT_LT proves callback 9 ran at
  // all. Status 0 then shows its code was ignored.
  const auto position = [&](const std::string& call) {
    return std::find(result.calls.begin(), result.calls.end(), call) - result.calls.begin();
  };
  ASSERT_LT(position("callback 9"), static_cast<long>(result.calls.size()));
  EXPECT_GT(position("callback 9"), position("release"));
}

TEST_F(HostsenseProbeMain, TokenProblemsAreErrorsAndAnEmptyTokenIsReleasedFirst) {
  BastideScript null_token, empty_token, bad_bytes;
  null_token.token = std::nullopt;
  empty_token.token = "";
  bad_bytes.token = "a\xFF" "b\xC3";
  // A null token ends the run with status 1 and no release call.
  ProbeRun result = run(null_token);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "bdsdk returned null token\n");
  EXPECT_EQ(result.calls, (std::vector<std::string>{"init 0", "callback 0", "get_token 0"}));

  result = run(empty_token);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "bdsdk returned empty token\n");
  EXPECT_EQ(result.calls.back(), "release");
  EXPECT_EQ(result.out, "");

  // Bytes that are not UTF-8 do not stop the run, and each one is replaced in the written token.
  result = run(bad_bytes);
  EXPECT_EQ(result.status, 0);
  const std::string repaired = "{\"machineToken\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\",";
  EXPECT_EQ(result.out.substr(0, repaired.size()), repaired);
}

// Both an object with an account member and a one-element array are accepted. Only a success
// records SUCCESS_PAUSE, while bad JSON or empty input skips the submit. In every case the token
// is released and the status stays 0.
TEST_F(HostsenseProbeMain, AccountOutcomes) {
  BastideScript rejecting;
  rejecting.submit_result = -2;
  const struct {
    const char* name;
    BastideScript script;
    std::string input;
    std::string tail;
    std::vector<std::string> calls;
    bool paused;
  } cases[] = {
      {"submitted", {}, "{\"account\":\" erin \"}\n", R"(,"accountOutcome":"success"})",
       {"init 0", "callback 0", "get_token 0", "submit 4", "release"}, true},
      {"refused", rejecting, "[\"erin\"]\n", R"(,"accountOutcome":"failed","accountReturnCode":-2})",
       {"init 0", "callback 0", "get_token 0", "submit 4", "release"}, false},
      {"invalid", {}, "[\"erin\",]\n", R"(,"accountOutcome":"invalid_input"})",
       {"init 0", "callback 0", "get_token 0", "release"}, false},
      {"nothing on the input", {}, "", R"(,"accountOutcome":"invalid_input"})",
       {"init 0", "callback 0", "get_token 0", "release"}, false},
  };
  for (const auto& c : cases) {
    const ProbeRun result = run(c.script, {"hostsense", "--account-stdin"}, c.input);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.out, kGoldenHead + c.tail + "\n") << c.name;
    EXPECT_EQ(result.calls, c.calls) << c.name;
    EXPECT_EQ(result.pauses, c.paused ? std::vector<std::chrono::nanoseconds>{SUCCESS_PAUSE}
                                      : std::vector<std::chrono::nanoseconds>{})
        << c.name;
  }
}

TEST_F(HostsenseProbeMain, TheKeychainSwitchComesFirst) {
  keychain_status = -25293;
  // The invalid argument alone would end the run with 101. Status 1 and the empty call log
  // therefore show that the keychain switch is checked before the arguments and before the library
  // is touched.
  const ProbeRun result = run({}, {"hostsense", "\xFF"}, std::nullopt);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "failed to disable macOS Keychain user interaction: OSStatus -25293\n");
  EXPECT_TRUE(result.calls.empty());
}

TEST_F(HostsenseProbeMain, AbnormalEndsPrintNoReport) {
  // Argument indexes in the message count the program name as 0.
  ProbeRun result = run({}, {"hostsense", "5", "a\xFF"});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err, "hostsense: argument 2 is not valid UTF-8\n");
  EXPECT_TRUE(result.calls.empty());

  detectors_start = false;
  result = run({});
  // When the collection fails, no report goes out.
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "hostsense: a detector thread could not be started\n");
}

TEST_F(HostsenseProbeMain, TheVerdictAndCodesFollowTheIndicators) {
  // The unreliable timing indicator is dropped, and 0.6 + 0.7 lands just under 1.3, giving 129.
  indicators = {{0.6 + 0.7, 10, true}, {0.1, 71, false}};
  const ProbeRun result = run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(R"("vmInfo":{"isVm":true,"brand":"VMware","percentage":129,"vmTypeCode":10}})"),
            std::string::npos)
      << result.out;
  // The machineType string also changes with the verdict.
  EXPECT_NE(result.out.find(R"("machineType":"44bc2cf510ad770999")"), std::string::npos) << result.out;
}

TEST_F(HostsenseProbeMain, NoTokenOrAccountTextInAnyDiagnostic) {
  // Every end with a diagnostic once the account line was read, the last two
  // with the token known as well; the status shows each run got there.
  BastideScript init_error = callbacks(CallbacksFrom::INSIDE_INIT, {{0, 4}}), fine, empty_token;
  init_error.token = fine.token = "secret-token";
  empty_token.token = "";
  const struct {
    const char* name;
    BastideScript script;
    bool detectors_start, output_closed;
    int status;
  } cases[] = {
      {"init error", init_error, true, false, 1},
      {"empty token", empty_token, true, false, 1},
      {"no detector thread", fine, false, false, 101},
      {"report not written", fine, true, true, 101},
  };
  for (const auto& c : cases) {
    detectors_start = c.detectors_start;
    output_closed = c.output_closed;
    // Both the token and the account contain the word secret, which must not appear in any
    // diagnostic.
    const ProbeRun result = run(c.script, {"hostsense", "--account-stdin"}, "[\"secret-account\"]\n");
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.err.find("secret"), std::string::npos) << c.name << ": " << result.err;
  }
}

}  // namespace
}  // namespace korvo::hostsense
