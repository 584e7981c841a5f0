#include "platform/network/connection_routing.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/network/testing/network_testing.h"

namespace korvo::platform {
namespace {

std::atomic<ConnectorMode> mode{ConnectorMode::kReal};
std::atomic<bool> loopbackOnlyRequested{false};

struct Recorded {
  std::mutex mutex;
  std::vector<testing::RecordedDestination> destinations;
};

// Never destroyed: a probe queue may still start a connection while the
// process exits.
Recorded& recorded() {
  static auto* state = new Recorded;
  return *state;
}

}  // namespace

ConnectorMode connectorMode() { return mode.load(); }

void recordDestination(const Host& host, std::uint16_t port) {
  std::lock_guard lock(recorded().mutex);
  recorded().destinations.push_back({host.text(), port});
}

bool realConnectionsLoopbackOnly() {
  // Read once: the environment is not safe to read while a script thread may
  // be changing it.
  static const bool fromEnvironment = [] {
    const char* value = std::getenv("KORVO_NETWORK_LOOPBACK_ONLY");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return fromEnvironment || loopbackOnlyRequested.load();
}

void testing::setConnectorMode(ConnectorMode newMode) { mode.store(newMode); }

std::vector<testing::RecordedDestination> testing::recordedDestinations() {
  std::lock_guard lock(recorded().mutex);
  return recorded().destinations;
}

void testing::restrictConnectionsToLoopback() { loopbackOnlyRequested.store(true); }

void testing::resetNetworkStandIn() {
  setConnectorMode(ConnectorMode::kReal);
  {
    std::lock_guard lock(recorded().mutex);
    recorded().destinations.clear();
  }
  allowAllLocalNetworkAccess();
  setOperatingSystemVersion({15, 0, 0});
}

}  // namespace korvo::platform
