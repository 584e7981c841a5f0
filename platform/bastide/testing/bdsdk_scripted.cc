// Test-only variant of the security library, linked instead of the stand-in
// into test programs. A script file named by KORVO_BASTIDE_SCRIPT decides how
// it behaves, one key=value a line:
//   callbacks=sync|thread|never [<delay ms>:]<code>...  (default: sync 0)
//   token=hex:<bytes in hex>|empty|null                  (default: hex:616263)
//   submit=<result of bdsdk_submit_account>              (default: 0)
//   log=<file>  receives "init <arg>", "callback <code>" (once it returned),
//               "get_token <arg>", "submit <bytes>", "release", and
//               "violation <what>" for a broken contract; never a token or an
//               account text.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"
#include "platform/bastide/bdsdk.h"
#include "platform/bastide/token_ledger.h"

namespace korvo::platform::bastide {
namespace {

struct Callback {
  int delay_ms = 0;
  int32_t code = 0;
};

struct Script {
  std::string callbacks_from = "sync";
  std::vector<Callback> callbacks{{0, 0}};
  std::string token = "abc";
  bool null_token = false;
  int32_t submit_result = 0;
  std::string log;
};

std::string hex_bytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Script read_script() {
  Script script;
  const char* path = std::getenv("KORVO_BASTIDE_SCRIPT");
  if (!path) return script;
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
      words >> script.callbacks_from;
      script.callbacks.clear();
      for (std::string word; words >> word;) {
        const std::size_t colon = word.find(':');
        Callback callback;
        if (colon != std::string::npos) callback.delay_ms = std::stoi(word.substr(0, colon));
        callback.code = std::stoi(colon == std::string::npos ? word : word.substr(colon + 1));
        script.callbacks.push_back(callback);
      }
    } else if (key == "token") {
      script.null_token = value == "null";
      script.token = value.rfind("hex:", 0) == 0 ? hex_bytes(value.substr(4)) : "";
    } else if (key == "submit") {
      script.submit_result = std::stoi(value);
    } else if (key == "log") {
      script.log = value;
    }
  }
  return script;
}

const Script& script() {
  static const Script* const instance = new Script(read_script());
  return *instance;
}

void log_call(const std::string& entry) {
  if (script().log.empty()) return;
  UniqueFd fd(::open(script().log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  const std::string line = entry + "\n";
  if (fd.get() >= 0 && ::write(fd.get(), line.data(), line.size()) < 0) std::perror("bdsdk_scripted log");
}

void call_back(bdsdk_init_callback callback) {
  for (const Callback& scripted : script().callbacks) {
    std::this_thread::sleep_for(std::chrono::milliseconds(scripted.delay_ms));
    callback(nullptr, scripted.code);
    log_call("callback " + std::to_string(scripted.code));
  }
}

}  // namespace
}  // namespace korvo::platform::bastide

using namespace korvo::platform::bastide;

extern "C" int32_t bdsdk_init(int32_t arg, bdsdk_init_callback callback) {
  log_call("init " + std::to_string(arg));
  if (script().callbacks_from == "sync") {
    call_back(callback);
  } else if (script().callbacks_from == "thread") {
    std::thread(call_back, callback).detach();
  }
  return 0;
}

extern "C" const char* bdsdk_get_token(int32_t arg) {
  log_call("get_token " + std::to_string(arg));
  return script().null_token ? nullptr : hand_out_token(script().token);
}

extern "C" int32_t bdsdk_submit_account(const char* account) {
  log_call("submit " + (account ? std::to_string(std::strlen(account)) : std::string("null")));
  if (const SubmitContract broken = check_submission(account); broken != SUBMIT_OK) {
    log_call("violation submit " + std::to_string(broken));
  }
  return script().submit_result;
}

extern "C" void bdsdk_release_token(const char* token) {
  if (release_token(token)) {
    log_call("release");
  } else {
    log_call("violation release of a token not held");
  }
}
