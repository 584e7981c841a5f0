/*
 * Tests the hook's input side. `is_valid_session_id` is checked against a table of ids.
 * `read_event` is checked on how it sorts raw standard-input text into a served `HookEvent`, an
 * ignored `NoContext` or a `Failure`. `hook_output` is checked on how it turns a context or a
 * failure into the JSON line the hook prints. `run_hook` is driven through a real pipe to check
 * the size limit on standard input.
 */
#include "prompt-hook/hook.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "common/unique_fd.h"

namespace korvo::promptlink {
namespace {

// The cases pin the rule down. Lengths 1 to 256 bytes pass and 257 fails. A leading digit passes,
// but a leading '-', '_' or '.' fails. Letters, digits and "-.:_" are allowed after the first
// byte. A space, a '/' or any non-ASCII byte fails, as the UTF-8 "été" shows.
TEST(HookEvent, SessionIdRule) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {std::string(256, 'z'), true},
      {"A1-b.c:d_e", true},
      {"9", true},
      {"", false},
      {std::string(257, 'z'), false},
      {"-abc", false},
      {"_abc", false},
      {".abc", false},
      {"ab c", false},
      {"ab/c", false},
      {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(is_valid_session_id(id), valid) << id;
}

// The cases fix the order of checks. The text must first parse as exactly one JSON value, with
// surrounding whitespace allowed but no BOM, trailing value or NUL. Next, session_id must be a
// string member of an object, else "invalid_session". Only then are the id's form and the event
// name looked at. A malformed id such as "-s1" or an unknown or wrongly cased name is ignored
// rather than failed.
TEST(HookEvent, ChecksTheEventInOrder) {
  struct Case {
    std::string input;
    std::string expect;  // "serve", "serve-start", "none", or a failure word prefix
  };
  const Case cases[] = {
      {R"({"session_id":"s1","hook_event_name":"UserPromptSubmit","extra":[1]})", "serve"},
      {" {\"session_id\":\"s1\",\"hook_event_name\":\"SessionStart\"}\n", "serve-start"},
      {R"({"session_id":"s1","hook_event_name":"Stop"})", "none"},
      {R"({"session_id":"s1","hook_event_name":"userpromptsubmit"})", "none"},
      {R"({"session_id":"s1"})", "none"},
      {R"({"session_id":"-s1","hook_event_name":"UserPromptSubmit"})", "none"},
      {R"({"session_id":7,"hook_event_name":"UserPromptSubmit"})", "invalid_session"},
      {R"(["session_id"])", "invalid_session"},
      {R"({"hook_event_name":"UserPromptSubmit"})", "invalid_session"},
      {"{\"session_id\":\"s1\"", "json"},
      {"{} {}", "json"},
      {R"({"session_id":"s1","hook_event_name":"UserPromptSubmit"})" + std::string("\0junk", 5), "json"},
      // Of repeated members the first counts.
      {R"({"session_id":"-x","session_id":"s1","hook_event_name":"UserPromptSubmit"})", "none"},
      {"\xEF\xBB\xBF{\"session_id\":\"s1\",\"hook_event_name\":\"UserPromptSubmit\"}", "json"},
      {std::string(500000, '['), "json"},  // deep nesting must not exhaust the stack
  };
  for (const auto& c : cases) {
    auto result = read_event(c.input);
    // The label keeps failure messages short, since one input is 500000 bytes long.
    const std::string label = c.input.substr(0, 60);
    if (c.expect == "serve" || c.expect == "serve-start") {
      // `ASSERT` leaves the test before `std::get` could throw on the wrong alternative.
      ASSERT_TRUE(std::holds_alternative<HookEvent>(result)) << label;
      EXPECT_EQ(std::get<HookEvent>(result).session_id, "s1");
      EXPECT_EQ(std::get<HookEvent>(result).session_start, c.expect == "serve-start") << label;
    } else if (c.expect == "none") {
      EXPECT_TRUE(std::holds_alternative<NoContext>(result)) << label;
    } else {
      ASSERT_TRUE(std::holds_alternative<Failure>(result)) << label;
      // Matching by prefix lets a failure word carry detail after its leading word.
      EXPECT_TRUE(std::get<Failure>(result).word.starts_with(c.expect)) << label;
    }
  }
}

TEST(HookOutput, WrapsOnlyANonEmptyContext) {
  EXPECT_EQ(hook_output(std::string()), "{}\n");
  EXPECT_EQ(hook_output(Failure{"timeout"}), "{}\n");
  EXPECT_EQ(hook_output(std::string("line \"one\"\n\x01/")),
            "{\"hookSpecificOutput\":{\"additionalContext\":\"line \\\"one\\\"\\n\\u0001/\","
            "\"hookEventName\":\"UserPromptSubmit\"}}\n");
}

// Standard input larger than the limit is an ignored event, not a failure.
TEST(RunHook, InputOverTheLimitGivesNoContext) {
  // A separate writer thread is used because one byte over `MAX_STDIN_BYTES` may not fit in the
  // pipe's buffer. A blocking write on this thread could then wait forever for a reader that has
  // not started.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  std::thread writer([&] {
    const std::string input(MAX_STDIN_BYTES + 1, ' ');
    std::string_view rest = input;
    while (!rest.empty()) {
      ssize_t n = write(write_end.get(), rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    // Closing the write end gives the reading side end of input once the data is drained.
    write_end.reset();
  });
  HookEnvironment environment;
  environment.input = read_end.get();
  WorkerOutcome outcome = run_hook(environment);
  // The writer captures `write_end` by reference, so it is joined before the descriptors go out of
  // scope.
  writer.join();
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  // Success with an empty string is how `run_hook` reports "no context". `hook_output` turns that
  // into "{}\n".
  EXPECT_EQ(std::get<std::string>(outcome), "");
}

}  // namespace
}  // namespace korvo::promptlink
