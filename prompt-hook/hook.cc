/*
 * Runs one hook invocation as a pipeline: read the event from standard input, check it, find the
 * plugin root and private context directory, pick the ancestor's endpoint, query the host over its
 * socket, and turn the outcome into one JSON line. Each stage returns early. A Failure is returned
 * as is, while anything not handled becomes an empty string, which hook_output prints as "{}".
 */
#include "prompt-hook/hook.h"

#include <fcntl.h>

#include "prompt-hook/canonical_json.h"
#include "prompt-hook/deadline_io.h"
#include "prompt-hook/json_reader.h"

namespace korvo::promptlink {
namespace {

bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_valid_session_id(std::string_view session_id) {
  if (session_id.empty() || session_id.size() > MAX_SESSION_ID_BYTES) return false;
  // The first character must be alphanumeric, so an ID cannot start with '-', '.', ':' or '_'.
  if (!is_ascii_alphanumeric(session_id.front())) return false;
  for (char c : session_id) {
    if (!is_ascii_alphanumeric(c) && c != '-' && c != '.' && c != ':' && c != '_') return false;
  }
  return true;
}

std::variant<HookEvent, NoContext, Failure> read_event(std::string_view input) {
  JsonDocument event;
  Failure syntax;
  if (!parse_json(input, event, syntax)) return syntax;
  const std::optional<std::string_view> session_id = string_member(event, "session_id");
  // A missing session_id fails before the event name is checked, so even an unhandled event
  // without one is a Failure.
  if (!session_id) return Failure{"invalid_session"};
  const std::optional<std::string_view> name = string_member(event, "hook_event_name");
  // An absent name compares unequal to both and is NoContext.
  if (name != "UserPromptSubmit" && name != "SessionStart") return NoContext{};
  if (!is_valid_session_id(*session_id)) return NoContext{};
  return HookEvent{std::string(*session_id), name == "SessionStart"};
}

WorkerOutcome run_hook(const HookEnvironment& environment) {
  Result<std::string> input = read_to_end(environment.input, MAX_STDIN_BYTES + 1);
  if (auto* failure = std::get_if<Failure>(&input)) return *failure;
  // An oversized event is one this hook does not handle, not a failure.
  if (std::get<std::string>(input).size() > MAX_STDIN_BYTES) return std::string();

  auto checked = read_event(std::get<std::string>(input));
  if (auto* failure = std::get_if<Failure>(&checked)) return *failure;
  if (std::holds_alternative<NoContext>(checked)) return std::string();
  const HookEvent& event = std::get<HookEvent>(checked);

  Result<std::string> root = plugin_root(environment.executable_path);
  if (auto* failure = std::get_if<Failure>(&root)) return *failure;
  const std::string directory_path = context_dir(environment.uid);
  // Descriptors are opened relative to this checked handle, so the directory
  // cannot be swapped between the check and the reads.
  Result<UniqueFd> directory =
      open_private(AT_FDCWD, directory_path, /*expect_directory=*/true, environment.uid);
  if (auto* failure = std::get_if<Failure>(&directory)) return *failure;
  const std::optional<std::string> filter = product_filter(environment.product_id_variable);

  const Validation found = find_endpoint(
      std::get<UniqueFd>(directory).get(), directory_path, std::get<std::string>(root),
      ancestor_pids(environment.parent, environment.parent_of), filter, environment.uid);
  if (auto* failure = std::get_if<Failure>(&found)) return *failure;
  if (std::holds_alternative<NoContext>(found)) return std::string();
  const Endpoint& endpoint = std::get<Endpoint>(found);

  Result<std::string> context = query_context(
      endpoint.socket_path,
      QueryRequest{endpoint.token, endpoint.product_id, endpoint.host_pid, event.session_id},
      environment.entropy);
  if (auto* failure = std::get_if<Failure>(&context)) return *failure;
  // A SessionStart still performs the whole query and reports any failure from it, but its context
  // is not printed.
  if (event.session_start) return std::string();
  return std::get<std::string>(std::move(context));
}

std::string hook_output(const WorkerOutcome& outcome) {
  const auto* context = std::get_if<std::string>(&outcome);
  // A Failure and an empty context both print "{}", so the agent sees no context either way.
  if (!context || context->empty()) return "{}\n";
  // Only UserPromptSubmit events reach here with a non-empty context, since SessionStart returns
  // empty, so the event name is fixed. Keys print in bytewise order, additionalContext first.
  return canonical_json(CanonicalObject{
             {"hookSpecificOutput", CanonicalObject{{"additionalContext", *context},
                                                    {"hookEventName", "UserPromptSubmit"}}}}) +
         "\n";
}

}  // namespace korvo::promptlink
