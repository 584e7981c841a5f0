// The rendezvous with the computer-use app over the platform: the app found
// among the running applications, a Mach port whose send right goes to it in
// a 'KCUA'/'PiPB' Apple event (as the event's reply-port attribute), the
// XPC-pipe message on that port holding the app's listener endpoint, and an
// XPC connection to that endpoint. Used by the provider as its
// ComputerUseRendezvous; thread-safe.
#pragma once

#include "extensions/computerControl/native/macos/computer_use_rendezvous.h"

namespace korvo::computer_control {

class PlatformComputerUseRendezvous final : public ComputerUseRendezvous {
 public:
  std::optional<pid_t> runningApplicationProcessIdentifier(const std::string& bundleIdentifier) override;
  std::shared_ptr<RendezvousPort> makeReceivePort() override;
  bool insertSendRight(std::uint32_t name) override;
  bool dispatchRendezvous(std::function<void()> block) override;
  // Only a message that `sender` sent (the kernel vouches for it) is taken;
  // one of any other process or user ends the wait with nothing.
  std::shared_ptr<ProducerEndpoint> receiveEndpoint(RendezvousPort& port, pid_t sender,
                                                    std::chrono::seconds bound) override;
  bool sendRendezvousEvent(pid_t process, std::uint32_t portName, std::uint32_t options,
                           std::chrono::seconds timeout) override;
  std::shared_ptr<ProducerConnection> makeConnection(
      const ProducerEndpoint& endpoint, pid_t peer,
      std::weak_ptr<KorvoRemoteHostedPIPHostXPCProtocol> exportedObject) override;
};

}  // namespace korvo::computer_control
