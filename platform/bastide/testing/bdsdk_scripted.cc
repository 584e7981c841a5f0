// Test-only variant of the security library, linked instead of the stand-in
// into test programs and driven by a script (bdsdk_script.h). The script file
// holds one key=value a line:
//   callbacks=sync|thread|never [<delay ms>:]<code>...  (default: sync 0)
//   token=hex:<bytes in hex>|null                         (default: hex:616263)
//   get_token_delay=<ms>                                  (default: 0)
//   submit=<result of bdsdk_submit_account>              (default: 0)
//   log=<file>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/unique_fd.h"
#include "platform/bastide/bdsdk.h"
#include "platform/bastide/testing/bdsdk_script.h"
#include "platform/bastide/token_ledger.h"

namespace korvo::platform::bastide::testing {
namespace {

// Two hex digits make one byte, so "616263" gives "abc"; the loop bound drops a lone last digit.
std::string hex_bytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Starts from the defaults, so keys the file leaves out keep them; lines without '=' and unknown
// keys are skipped, and a repeated key takes its last value. An unreadable file aborts the test
// program rather than run it with defaults.
BastideScript read_script_file(const char* path) {
  BastideScript script;
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "bdsdk_scripted: cannot read the script %s\n", path);
    std::abort();
  }
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "callbacks") {
      std::istringstream words(value);
      std::string from;
      words >> from;
      // Any word but thread or never, sync included, means callbacks inside bdsdk_init.
      script.callbacks_from = from == "thread" ? CallbacksFrom::LIBRARY_THREAD
                              : from == "never" ? CallbacksFrom::NEVER
                                                : CallbacksFrom::INSIDE_INIT;
      // The line's codes replace the default single code 0; a line naming none scripts no callback
      // at all.
      script.callbacks.clear();
      for (std::string word; words >> word;) {
        const std::size_t colon = word.find(':');
        ScriptedCallback callback;
        // "250:-3" waits 250 ms and then reports -3; "0" reports 0 at once.
        if (colon != std::string::npos) callback.delay_ms = std::stoi(word.substr(0, colon));
        callback.code = std::stoi(colon == std::string::npos ? word : word.substr(colon + 1));
        script.callbacks.push_back(callback);
      }
    } else if (key == "token") {
      // The four characters of the hex: prefix are skipped unread.
      script.token = value == "null" ? std::nullopt : std::optional(hex_bytes(value.substr(4)));
    } else if (key == "get_token_delay") {
      script.get_token_delay_ms = std::stoi(value);
    } else if (key == "submit") {
      script.submit_result = std::stoi(value);
    } else if (key == "log") {
      script.log_file = value;
    }
  }
  return script;
}

// Never destroyed: the callback thread may outlive everything else.
struct State {
  std::mutex mutex;
  std::optional<BastideScript> script;
  std::vector<std::string> calls;
  // The thread of the latest bdsdk_init run with callbacks=thread, left for joinBastideThread.
  std::thread callback_thread;
};

State& state() {
  static State* const instance = new State;
  return *instance;
}

// The script is read once, on first use, unless setBastideScript has set one; a copy is returned
// so callers use it without holding the mutex.
BastideScript script() {
  State& scripted = state();
  std::lock_guard lock(scripted.mutex);
  if (!scripted.script) {
    const char* file = std::getenv("KORVO_BASTIDE_SCRIPT");
    scripted.script = file ? read_script_file(file) : BastideScript{};
  }
  return *scripted.script;
}

void log_call(const std::string& entry) {
  // Read before the lock below, since script() takes the same non-recursive mutex and nesting
  // would deadlock.
  const std::string log_file = script().log_file;
  {
    State& scripted = state();
    std::lock_guard lock(scripted.mutex);
    scripted.calls.push_back(entry);
  }
  if (log_file.empty()) return;
  // Opened and closed for each entry, with O_APPEND, so the file holds every call written so far
  // even if the program dies; failing to log only prints a message.
  const UniqueFd fd(::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  const std::string line = entry + "\n";
  if (fd.get() < 0 || ::write(fd.get(), line.data(), line.size()) < 0) std::perror("bdsdk_scripted log");
}

void call_back(std::vector<ScriptedCallback> callbacks, bdsdk_init_callback callback) {
  for (const ScriptedCallback& scripted : callbacks) {
    std::this_thread::sleep_for(std::chrono::milliseconds(scripted.delay_ms));
    // The context is always null; the test's callback checks this.
    callback(nullptr, scripted.code);
    log_call("callback " + std::to_string(scripted.code));
  }
}

}  // namespace

void setBastideScript(BastideScript script) {
  // Joining first stops a callback thread of the previous script from logging into the calls
  // cleared below.
  joinBastideThread();
  resetLedger();
  State& scripted = state();
  std::lock_guard lock(scripted.mutex);
  scripted.script = std::move(script);
  scripted.calls.clear();
}

std::vector<std::string> bastideCalls() {
  State& scripted = state();
  std::lock_guard lock(scripted.mutex);
  return scripted.calls;
}

void joinBastideThread() {
  std::thread thread;
  {
    State& scripted = state();
    std::lock_guard lock(scripted.mutex);
    // Moved out under the lock and joined outside it, because the thread's log_call needs that
    // mutex.
    thread = std::move(scripted.callback_thread);
  }
  if (thread.joinable()) thread.join();
}

}  // namespace korvo::platform::bastide::testing

using namespace korvo::platform::bastide;
using namespace korvo::platform::bastide::testing;

extern "C" int32_t bdsdk_init(int32_t arg, bdsdk_init_callback callback) {
  log_call("init " + std::to_string(arg));
  const BastideScript current = script();
  // In sync mode every callback, delays included, runs before bdsdk_init returns; in never mode
  // none runs. The result is 0 in every mode.
  if (current.callbacks_from == CallbacksFrom::INSIDE_INIT) {
    call_back(current.callbacks, callback);
  } else if (current.callbacks_from == CallbacksFrom::LIBRARY_THREAD) {
    std::thread thread(call_back, current.callbacks, callback);
    State& scripted = state();
    std::lock_guard lock(scripted.mutex);
    // Assigning over a std::thread that is still joinable would terminate the program, so an
    // earlier thread is detached and keeps running; only the latest is joined.
    if (scripted.callback_thread.joinable()) scripted.callback_thread.detach();
    scripted.callback_thread = std::move(thread);
  }
  return 0;
}

extern "C" const char* bdsdk_get_token(int32_t arg) {
  log_call("get_token " + std::to_string(arg));
  const BastideScript current = script();
  std::this_thread::sleep_for(std::chrono::milliseconds(current.get_token_delay_ms));
  // Each call hands out a fresh ledger copy at a new address, which needs its own release.
  return current.token ? handOutToken(*current.token) : nullptr;
}

extern "C" int32_t bdsdk_submit_account(const char* account) {
  log_call("submit " + (account ? std::to_string(std::strlen(account)) : std::string("null")));
  // A broken contract is logged but the scripted result is still returned, so tests see both.
  if (const SubmitContract broken = checkSubmission(account); broken != SUBMIT_OK) {
    log_call("violation submit " + std::to_string(broken));
  }
  return script().submit_result;
}

// Matching is by address through the ledger, so a second release or a foreign pointer logs a
// violation.
extern "C" void bdsdk_release_token(const char* token) {
  log_call(releaseToken(token) ? "release" : "violation release of a token not held");
}
