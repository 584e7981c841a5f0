// The three answers of a reachability probe and the words the script callback
// receives for them. Used by the probe on its queue and by the binding.
#pragma once

namespace korvo::reachprobe {

enum class ProbeResult { localNetworkDenied, tcpReachable, unknown };

constexpr const char* rawValue(ProbeResult result) {
  switch (result) {
    case ProbeResult::localNetworkDenied:
      return "localNetworkDenied";
    case ProbeResult::tcpReachable:
      return "tcpReachable";
    case ProbeResult::unknown:
      break;
  }
  return "unknown";
}

}  // namespace korvo::reachprobe
