/*
 * Allows a destination unless the shared network state lists its address as denied.
 */
#include "platform/network/local_network_policy.h"

#include "platform/network/network_state.h"

namespace korvo::platform {

bool localNetworkAccessAllowed(const Host& destination) {
  return !network_state::isLocalNetworkAccessDenied(destination);
}

}  // namespace korvo::platform
