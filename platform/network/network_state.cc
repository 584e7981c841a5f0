/*
 * Holds the process-wide network state that connections consult: a list of denied addresses and an
 * optional diversion, both behind one mutex, plus a loopback guard built from an atomic flag and
 * an environment switch read once. Denials are matched with Host::sameAddress, so any spelling of
 * an address matches, on any port. routeConnection copies the diversion under the lock, calls it
 * outside the lock, and only applies the loopback guard when no diversion is set.
 */
#include "platform/network/network_state.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace korvo::platform::network_state {
namespace {

struct State {
  std::mutex mutex;
  std::vector<Host> denied;
  Diversion diversion;
};

// Never destroyed: a probe queue may still start a connection while the
// process exits.
State& state() {
  static auto* shared = new State;
  return *shared;
}

// Set by guardLoopbackOnly and never cleared, so once on the guard stays on for the rest of the
// process.
std::atomic<bool> loopbackGuardRequested{false};

bool loopbackOnly() {
  // Read once: the environment is not safe to read while a script thread may
  // be changing it.
  static const bool fromEnvironment = [] {
    const char* value = std::getenv("KORVO_NETWORK_LOOPBACK_ONLY");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return fromEnvironment || loopbackGuardRequested.load();
}

}  // namespace

void denyLocalNetworkAccess(Host destination) {
  std::lock_guard lock(state().mutex);
  state().denied.push_back(std::move(destination));
}

void allowAllLocalNetworkAccess() {
  std::lock_guard lock(state().mutex);
  state().denied.clear();
}

bool isLocalNetworkAccessDenied(const Host& destination) {
  std::lock_guard lock(state().mutex);
  // A repeated denial only adds a duplicate entry, which matches in the same way;
  // allowAllLocalNetworkAccess clears all of them.
  return std::any_of(state().denied.begin(), state().denied.end(),
                     [&](const Host& host) { return host.sameAddress(destination); });
}

void setDiversion(Diversion diversion) {
  std::lock_guard lock(state().mutex);
  state().diversion = std::move(diversion);
}

void guardLoopbackOnly() { loopbackGuardRequested.store(true); }

Route routeConnection(const Host& host, std::uint16_t port) {
  Diversion diversion;
  {
    std::lock_guard lock(state().mutex);
    // Copied so the callback runs without the mutex; a diversion that called setDiversion or a
    // denial function while the mutex was held would block on it.
    diversion = state().diversion;
  }
  if (diversion) {
    diversion(host, port);
    return Route::kDiverted;
  }
  // Example: with no diversion and the guard on, fe80::1 gives kRefused and ::1 gives kSocket; a
  // set diversion returns earlier, so a diverted off-loopback host is never refused.
  return loopbackOnly() && !host.isLoopback() ? Route::kRefused : Route::kSocket;
}

}  // namespace korvo::platform::network_state
