#include "platform/runloop/node/node_pump.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

// How long one wake-up may run queued blocks on Node's thread: a backlog (a
// burst of calls from an app) is served over several turns of Node's loop,
// which stays responsive meanwhile.
constexpr auto kPumpBlockBudget = std::chrono::milliseconds(4);
// How long the watcher waits for the turn of Node's loop it asked for before
// it wakes the script thread again anyway: an immediate that never runs (a
// fake timer in its place since before the load) slows a backlog down, it
// never stops the loop.
constexpr auto kTurnAtMost = std::chrono::milliseconds(100);

struct Attachment {
  napi_threadsafe_function wake = nullptr;
  // Node's own setImmediate, as the load found it: fake timers that a script
  // puts in place later, and may never run, are not asked.
  napi_ref setImmediate = nullptr;
  int quitFd = -1;
  std::thread watcher;
  std::mutex mutex;
  std::condition_variable changed;
  bool pumpPending = false;
  bool quitting = false;
  // The turn awaited before the next wake-up (0: none). Numbered, so that a
  // late turn ends no later wait.
  std::uint64_t awaitedTurn = 0;
  std::uint64_t turns = 0;  // script thread only

  // One wake-up in flight at a time: the descriptor stays readable until the
  // script thread has pumped, so asking again before that would only spin.
  void watch() {
    pollfd fds[2] = {{RunLoop::main().pollDescriptor(), POLLIN, 0}, {quitFd, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) continue;  // EINTR
      if (fds[1].revents != 0) return;
      std::unique_lock lock(mutex);
      pumpPending = true;
      if (napi_call_threadsafe_function(wake, nullptr, napi_tsfn_nonblocking) != napi_ok) return;
      while (pumpPending && !quitting) {
        if (awaitedTurn == 0) {
          changed.wait(lock);
        } else if (changed.wait_for(lock, kTurnAtMost) == std::cv_status::timeout && awaitedTurn != 0) {
          awaitedTurn = 0;
          pumpPending = false;
        }
      }
      if (quitting) return;
    }
  }

  void pumped() {
    std::lock_guard lock(mutex);
    awaitedTurn = 0;
    pumpPending = false;
    changed.notify_one();
  }

  void awaitTurn(std::uint64_t turn) {
    std::lock_guard lock(mutex);
    awaitedTurn = turn;
    changed.notify_one();
  }

  void turnCame(std::uint64_t turn) {
    std::lock_guard lock(mutex);
    if (turn != awaitedTurn) return;
    awaitedTurn = 0;
    pumpPending = false;
    changed.notify_one();
  }
};

bool hasWorkLeft() {
  pollfd entry{RunLoop::main().pollDescriptor(), POLLIN, 0};
  return poll(&entry, 1, 0) > 0;
}

napi_value turned(napi_env env, napi_callback_info info) {
  std::size_t count = 1;
  napi_value turn;
  void* attachment = nullptr;
  std::int64_t number = 0;
  if (napi_get_cb_info(env, info, &count, &turn, nullptr, &attachment) == napi_ok && count == 1 &&
      napi_get_value_int64(env, turn, &number) == napi_ok) {
    static_cast<Attachment*>(attachment)->turnCame(static_cast<std::uint64_t>(number));
  }
  return nullptr;
}

// Calls Node's setImmediate with `turned` for the next turn, unreferenced so
// that it keeps Node alive no more than the thread-safe function does.
bool setImmediateForTurn(napi_env env, Attachment* attachment) {
  napi_value setImmediate = nullptr, global, arguments[2], immediate, unref, result;
  if (attachment->setImmediate == nullptr ||
      napi_get_reference_value(env, attachment->setImmediate, &setImmediate) != napi_ok || setImmediate == nullptr ||
      napi_get_global(env, &global) != napi_ok ||
      napi_create_function(env, "korvoRunLoopTurned", NAPI_AUTO_LENGTH, turned, attachment, &arguments[0]) !=
          napi_ok) {
    return false;
  }
  const std::uint64_t turn = ++attachment->turns;
  if (napi_create_int64(env, static_cast<std::int64_t>(turn), &arguments[1]) != napi_ok) return false;
  attachment->awaitTurn(turn);
  if (napi_call_function(env, global, setImmediate, 2, arguments, &immediate) != napi_ok) return false;
  napi_valuetype type = napi_undefined;
  if (napi_get_named_property(env, immediate, "unref", &unref) == napi_ok &&
      napi_typeof(env, unref, &type) == napi_ok && type == napi_function) {
    napi_call_function(env, immediate, unref, 0, nullptr, &result);
  }
  return true;
}

// A wake-up asked for while Node runs the thread-safe function's calls is
// served in the same turn of its loop, so with work left the watcher may ask
// only once Node's loop has turned. False when Node refuses; what that threw
// is cleared.
bool askedForATurn(napi_env env, Attachment* attachment) {
  const bool asked = setImmediateForTurn(env, attachment);
  napi_value thrown;
  napi_get_and_clear_last_exception(env, &thrown);
  return asked;
}

void pumpOnScriptThread(napi_env env, napi_value, void* context, void*) {
  if (env == nullptr) return;  // teardown drains the queue without pumping
  // A C++ exception must not unwind into Node; the script sees it instead.
  try {
    RunLoop::main().pump(RunLoopMode::kDefault, kPumpBlockBudget);
  } catch (const std::exception& error) {
    napi_throw_error(env, nullptr, error.what());
  } catch (...) {
    napi_throw_error(env, nullptr, "a run-loop callback threw");
  }
  auto* attachment = static_cast<Attachment*>(context);
  // After a pump that threw, what it threw stays pending for the script.
  bool threw = false;
  napi_is_exception_pending(env, &threw);
  if (!threw && hasWorkLeft() && askedForATurn(env, attachment)) return;
  attachment->pumped();
}

void detach(void* data) {
  auto* attachment = static_cast<Attachment*>(data);
  {
    std::lock_guard lock(attachment->mutex);
    attachment->quitting = true;
    attachment->changed.notify_one();
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = write(attachment->quitFd, &one, sizeof one);
  attachment->watcher.join();
  // The function's finalizer frees the attachment once Node has drained it.
  napi_release_threadsafe_function(attachment->wake, napi_tsfn_abort);
  RunLoop::main().releaseHostPump();
}

void finalize(napi_env env, void* data, void*) {
  auto* attachment = static_cast<Attachment*>(data);
  if (attachment->setImmediate != nullptr) napi_delete_reference(env, attachment->setImmediate);
  close(attachment->quitFd);
  delete attachment;
}

napi_value giveUpMainRunLoop(napi_env, napi_callback_info) {
  RunLoop::main().giveUp();
  return nullptr;
}

// The loop is given up once process 'exit' is emitted: process.exit() and the
// end of the environment both stop and join every worker before Node's event
// loop turns again, so a worker waiting in runSync for the script thread must
// have its answer now. First among the listeners, so that none of them waits
// for such a worker either.
bool giveUpOnExit(napi_env env) {
  napi_value global, process, prependListener, result;
  napi_value arguments[2];
  return napi_get_global(env, &global) == napi_ok &&
         napi_get_named_property(env, global, "process", &process) == napi_ok &&
         napi_get_named_property(env, process, "prependListener", &prependListener) == napi_ok &&
         napi_create_string_utf8(env, "exit", NAPI_AUTO_LENGTH, &arguments[0]) == napi_ok &&
         napi_create_function(env, "korvoRunLoopGiveUp", NAPI_AUTO_LENGTH, giveUpMainRunLoop, nullptr,
                              &arguments[1]) == napi_ok &&
         napi_call_function(env, process, prependListener, 2, arguments, &result) == napi_ok;
}

// Without it, a backlog is served in fewer turns of Node's loop.
void keepSetImmediate(napi_env env, Attachment* attachment) {
  napi_value global, setImmediate;
  napi_valuetype type = napi_undefined;
  if (napi_get_global(env, &global) == napi_ok &&
      napi_get_named_property(env, global, "setImmediate", &setImmediate) == napi_ok &&
      napi_typeof(env, setImmediate, &type) == napi_ok && type == napi_function) {
    napi_create_reference(env, setImmediate, 1, &attachment->setImmediate);
  }
}

// What startPumping answers when Node-API, not the system, refused.
constexpr int kRefusedByNode = -1;

// Starts the watcher and the function it wakes, gives the loop up when `env`
// begins to exit, and detaches them when `env` is torn down. Answers 0, else
// the errno of what the system did not have (or kRefusedByNode), with what
// it had made undone.
int startPumping(napi_env env) {
  if (!giveUpOnExit(env)) return kRefusedByNode;
  napi_value name;
  if (napi_create_string_utf8(env, "korvoRunLoop", NAPI_AUTO_LENGTH, &name) != napi_ok) {
    return kRefusedByNode;
  }
  const int quitFd = eventfd(0, EFD_CLOEXEC);
  if (quitFd < 0) return errno;
  auto* attachment = new Attachment;
  attachment->quitFd = quitFd;
  if (napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, attachment, finalize,
                                      attachment, pumpOnScriptThread,
                                      &attachment->wake) != napi_ok) {
    close(quitFd);
    delete attachment;
    return kRefusedByNode;
  }
  // From here the function's finalizer frees the attachment.
  keepSetImmediate(env, attachment);
  if (napi_unref_threadsafe_function(env, attachment->wake) != napi_ok) {
    napi_release_threadsafe_function(attachment->wake, napi_tsfn_abort);
    return kRefusedByNode;
  }
  try {
    attachment->watcher = std::thread([attachment] { attachment->watch(); });
  } catch (const std::system_error& failed) {
    napi_release_threadsafe_function(attachment->wake, napi_tsfn_abort);
    return failed.code().value();
  }
  if (napi_add_env_cleanup_hook(env, detach, attachment) != napi_ok) {
    detach(attachment);
    return kRefusedByNode;
  }
  return 0;
}

// Fails the attachment with a script error (or the one already pending).
NodeAttachment unavailable(napi_env env, int error) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return NodeAttachment::kUnavailable;
  if (error == kRefusedByNode) {
    napi_throw_error(env, nullptr, "main run loop unavailable");
  } else {
    const std::string message = std::string("main run loop unavailable: ") + std::strerror(error);
    napi_throw_error(env, strerrorname_np(error), message.c_str());
  }
  return NodeAttachment::kUnavailable;
}

// Whether `env` has begun to exit (process._exiting): a listener prepended
// while 'exit' is emitted is not called in that emission.
bool isExiting(napi_env env) {
  napi_value global, process, exiting;
  bool value = false;
  return napi_get_global(env, &global) == napi_ok &&
         napi_get_named_property(env, global, "process", &process) == napi_ok &&
         napi_get_named_property(env, process, "_exiting", &exiting) == napi_ok &&
         napi_get_value_bool(env, exiting, &value) == napi_ok && value;
}

}  // namespace

NodeAttachment attachMainRunLoopToNode(napi_env env) {
  // Only Node's own thread is the desktop's main thread: a worker that got
  // here first would keep the loop after it ended, and nothing would pump it.
  if (gettid() != getpid()) return NodeAttachment::kElsewhere;
  RunLoop* made = nullptr;
  try {
    made = &RunLoop::main();
  } catch (const ResourcesUnavailable& missing) {
    return unavailable(env, missing.error);
  }
  RunLoop& loop = *made;
  if (!loop.claimCurrentThread()) return NodeAttachment::kElsewhere;
  // Another addon's attachment may pump it already.
  const bool pumpedAlready = !loop.claimHostPump();
  if (const int failed = pumpedAlready ? 0 : startPumping(env); failed != 0) {
    loop.releaseHostPump();
    // Claimed, but nothing runs its blocks: no other thread may wait for them.
    loop.giveUp();
    return unavailable(env, failed);
  }
  if (isExiting(env)) {
    // Loaded from an 'exit' listener: given up now, as it would have been
    // before that listener.
    loop.giveUp();
  } else if (!pumpedAlready) {
    // An environment, or a failed attachment, before this one may have
    // given the loop up.
    loop.serveAgain();
  }
  return NodeAttachment::kAttached;
}

}  // namespace korvo::platform
