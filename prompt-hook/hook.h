// The hook's worker: reads the agent's event, finds the host app's endpoint
// and fetches the proved context. Runs on the worker thread of hook_main.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <variant>

#include "prompt-hook/endpoint.h"
#include "prompt-hook/outcome.h"
#include "prompt-hook/protocol.h"

namespace korvo::promptlink {

inline constexpr size_t MAX_STDIN_BYTES = 1048576;
inline constexpr int ANSWER_DEADLINE_MS = 300;
inline constexpr size_t MAX_SESSION_ID_BYTES = 256;

struct HookEvent {
  std::string session_id;
  bool session_start;  // "SessionStart": the exchange runs, its context is dropped
};

// What the worker needs from the process and the system, gathered by main in
// one place.
struct HookEnvironment {
  int input = 0;
  std::string executable_path;
  uid_t uid = 0;
  pid_t parent = 0;
  const char* product_id_variable = nullptr;
  ParentLookup parent_of;
  EntropySource entropy;
};

bool is_valid_session_id(std::string_view session_id);

// The event's checks: a HookEvent to serve, NoContext for an event that is not
// handled, or a failure.
std::variant<HookEvent, NoContext, Failure> read_event(std::string_view input);

WorkerOutcome run_hook(const HookEnvironment& environment);

// The one output line: the context wrapped for the agent, or "{}".
std::string hook_output(const WorkerOutcome& outcome);

}  // namespace korvo::promptlink
