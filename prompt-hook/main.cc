// promptlink: run by an agent host once per hook event. Prints one line of
// hook output within ANSWER_DEADLINE_MS of starting and always exits 0; the
// worker does all the work and is abandoned if it is late.
#include <signal.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "prompt-hook/deadline_io.h"
#include "prompt-hook/hook.h"
#include "prompt-hook/process_parent.h"

namespace korvo::promptlink {
namespace {

// The capacity-1 hand-over slot. It lives for the whole process: a late worker
// may still send into it while the main thread is ending the process.
struct OutcomeSlot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<WorkerOutcome> outcome;

  void send(WorkerOutcome value) {
    {
      std::lock_guard lock(mutex);
      if (outcome) return;
      outcome = std::move(value);
    }
    ready.notify_one();
  }

  std::optional<WorkerOutcome> wait_until(Deadline deadline) {
    std::unique_lock lock(mutex);
    ready.wait_until(lock, deadline, [&] { return outcome.has_value(); });
    return outcome;
  }
};

// The path as the process was invoked, not resolved, so that a symbolic link
// to the binary still finds the plugin root it was installed under. Without
// it the empty path has no plugin root and the hook answers "{}".
std::string invoked_executable_path() {
  const auto* invoked = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return invoked ? invoked : "";
}

void run_worker(OutcomeSlot& slot) {
  try {
    HookEnvironment environment;
    environment.input = STDIN_FILENO;
    environment.executable_path = invoked_executable_path();
    environment.uid = getuid();
    environment.parent = getppid();
    environment.product_id_variable = std::getenv("KORVO_PRODUCT_ID");
    environment.parent_of = process_parent;
    environment.entropy = system_entropy;
    slot.send(run_hook(environment));
  } catch (...) {
    slot.send(Failure{"worker_exception"});
  }
}

[[noreturn]] void answer_and_exit(const std::optional<WorkerOutcome>& outcome) {
  write_all(STDOUT_FILENO, hook_output(outcome ? *outcome : WorkerOutcome{Failure{"timeout"}}));
  // _exit: nothing may run destructors under a worker that is still running.
  _exit(0);
}

[[noreturn]] void hook_main() {
  const Deadline deadline = Clock::now() + std::chrono::milliseconds(ANSWER_DEADLINE_MS);
  // A closed standard output must fail the write quietly, not end the process.
  signal(SIGPIPE, SIG_IGN);

  auto* slot = new OutcomeSlot;  // never freed: see OutcomeSlot
  try {
    std::thread(run_worker, std::ref(*slot)).detach();
  } catch (...) {
    answer_and_exit(std::nullopt);
  }
  answer_and_exit(slot->wait_until(deadline));
}

}  // namespace
}  // namespace korvo::promptlink

int main() { korvo::promptlink::hook_main(); }
