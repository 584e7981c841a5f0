#include "platform/network/testing/network_testing.h"

#include <mutex>

#include "platform/network/network_state.h"

namespace korvo::platform::testing {
namespace {

struct Recorded {
  std::mutex mutex;
  std::vector<RecordedDestination> destinations;
};

// Never destroyed: a probe queue may still start a connection while the
// process exits.
Recorded& recorded() {
  static auto* shared = new Recorded;
  return *shared;
}

void record(const Host& host, std::uint16_t port) {
  std::lock_guard lock(recorded().mutex);
  recorded().destinations.push_back({host.text(), port});
}

}  // namespace

void setRecordingConnections(bool recording) {
  // Turning recording off sets an empty diversion, which sends connections back to real sockets.
  network_state::setDiversion(recording ? network_state::Diversion(record) : nullptr);
}

std::vector<RecordedDestination> recordedDestinations() {
  std::lock_guard lock(recorded().mutex);
  return recorded().destinations;
}

void restrictConnectionsToLoopback() { network_state::guardLoopbackOnly(); }

bool denyLocalNetworkAccess(std::string_view address) {
  Host host = Host::fromString(std::string(address));
  // Names are rejected because denials are matched by address with sameAddress, so only IP
  // literals can take part.
  if (host.kind() == HostKind::kName) return false;
  network_state::denyLocalNetworkAccess(std::move(host));
  return true;
}

void allowAllLocalNetworkAccess() { network_state::allowAllLocalNetworkAccess(); }

void resetNetworkStandIn() {
  // The diversion goes first, so that connections starting from now on stop adding to the list
  // before it is cleared.
  setRecordingConnections(false);
  {
    std::lock_guard lock(recorded().mutex);
    recorded().destinations.clear();
  }
  allowAllLocalNetworkAccess();
}

}  // namespace korvo::platform::testing
