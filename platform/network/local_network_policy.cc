#include "platform/network/local_network_policy.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/network/testing/network_testing.h"

namespace korvo::platform {
namespace {

struct Policy {
  std::mutex mutex;
  std::vector<Host> denied;
};

// Never destroyed: a probe queue may still ask while the process exits.
Policy& policy() {
  static auto* state = new Policy;
  return *state;
}

}  // namespace

bool localNetworkAccessAllowed(const Host& destination) {
  Policy& current = policy();
  std::lock_guard lock(current.mutex);
  return std::none_of(current.denied.begin(), current.denied.end(),
                      [&](const Host& host) { return host.sameAddress(destination); });
}

bool testing::denyLocalNetworkAccess(std::string_view address) {
  Host host = Host::fromString(std::string(address));
  if (host.kind() == HostKind::kName) return false;
  std::lock_guard lock(policy().mutex);
  policy().denied.push_back(std::move(host));
  return true;
}

void testing::allowAllLocalNetworkAccess() {
  std::lock_guard lock(policy().mutex);
  policy().denied.clear();
}

}  // namespace korvo::platform
