// Network controls: record connections instead of making them, deny Local
// Network access to an address, and open silent loopback peers. Loading the
// control addon also keeps real connections on loopback for the rest of the
// process.
#include <mutex>
#include <string>
#include <vector>

#include "addon-support/js_value.h"
#include "platform/network/testing/loopback_listener.h"
#include "platform/network/testing/network_testing.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

using platform::testing::LoopbackListener;

// Silent peers live until closed; shared by every environment of the process.
std::mutex silentListenersMutex;
std::vector<LoopbackListener>& silentListeners() {
  static auto* listeners = new std::vector<LoopbackListener>;
  return *listeners;
}

// setRecording(true): connections note their destination and touch no network.
napi_value setRecording(napi_env env, napi_callback_info info) {
  platform::testing::setRecordingConnections(booleanArgument(env, info, 0));
  return addon::undefinedValue(env);
}

// recordedDestinations(): [{host, port}, ...] in the order the connections started.
napi_value recordedDestinations(napi_env env, napi_callback_info) {
  const auto recorded = platform::testing::recordedDestinations();
  napi_value list;
  napi_create_array_with_length(env, recorded.size(), &list);
  for (std::uint32_t i = 0; i < recorded.size(); ++i) {
    napi_value entry, port;
    napi_create_object(env, &entry);
    napi_create_uint32(env, recorded[i].port, &port);
    napi_set_named_property(env, entry, "host", addon::stringValue(env, recorded[i].host));
    napi_set_named_property(env, entry, "port", port);
    napi_set_element(env, list, i, entry);
  }
  return list;
}

// denyLocalNetworkAccess(address): false when it is not an IP literal.
napi_value denyLocalNetworkAccess(napi_env env, napi_callback_info info) {
  const auto address = bytesOf(env, argumentAt(env, info, 0));
  return booleanValue(env, address && platform::testing::denyLocalNetworkAccess(*address));
}

// openSilentListener(address): the port of a loopback peer that lets new
// connection attempts go unanswered, or null.
napi_value openSilentListener(napi_env env, napi_callback_info info) {
  const auto address = bytesOf(env, argumentAt(env, info, 0));
  auto listener =
      address ? LoopbackListener::open(*address, LoopbackListener::Kind::kSilent) : std::nullopt;
  napi_value result;
  if (!listener) {
    napi_get_null(env, &result);
    return result;
  }
  napi_create_uint32(env, listener->port(), &result);
  std::lock_guard lock(silentListenersMutex);
  silentListeners().push_back(std::move(*listener));
  return result;
}

// reset(): real connections, nothing recorded or denied, no silent peers.
napi_value reset(napi_env env, napi_callback_info) {
  platform::testing::resetNetworkStandIn();
  std::lock_guard lock(silentListenersMutex);
  silentListeners().clear();
  return addon::undefinedValue(env);
}

}  // namespace

napi_value makeNetworkControl(napi_env env) {
  platform::testing::restrictConnectionsToLoopback();
  static constexpr addon::ExportEntry kControls[] = {
      {"setRecording", setRecording},
      {"recordedDestinations", recordedDestinations},
      {"denyLocalNetworkAccess", denyLocalNetworkAccess},
      {"openSilentListener", openSilentListener},
      {"reset", reset},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
