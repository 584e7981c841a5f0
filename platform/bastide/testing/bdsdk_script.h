// Test-only control of the scripted security library (bdsdk_scripted.cc): what
// its entry points do, and the calls they saw. Test programs that link it read
// their script from the file named by KORVO_BASTIDE_SCRIPT unless a test sets
// one here first. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvo::platform::bastide::testing {

enum class CallbacksFrom { INSIDE_INIT, LIBRARY_THREAD, NEVER };

struct ScriptedCallback {
  int delay_ms = 0;  // after the previous one
  int32_t code = 0;
};

struct BastideScript {
  CallbacksFrom callbacks_from = CallbacksFrom::INSIDE_INIT;
  std::vector<ScriptedCallback> callbacks = {{0, 0}};
  std::optional<std::string> token = "abc";  // nothing: a null token
  int get_token_delay_ms = 0;                 // how long bdsdk_get_token takes
  int32_t submit_result = 0;
  std::string log_file;  // where the calls are appended too, when named
};

// Replaces the script, forgets the calls and every token held.
void setBastideScript(BastideScript script);

// "init <arg>", "callback <code>" (once it returned), "get_token <arg>",
// "submit <bytes>", "release", and "violation <what>" for a broken contract.
// Never a token or an account text.
std::vector<std::string> bastideCalls();

// Waits until the library thread of the last bdsdk_init has made its calls.
void joinBastideThread();

}  // namespace korvo::platform::bastide::testing
