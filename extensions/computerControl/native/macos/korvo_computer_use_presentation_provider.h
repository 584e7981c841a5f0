// The computer-use provider: connects the presentation host to the
// computer-use app, a separate application that renders the agent's live
// computer-use session into layer contexts, and forwards the app's calls to
// the host's sink as "computer-use" cards. It finds the app's XPC endpoint by
// a rendezvous (a Mach port whose send right goes to the app in an Apple
// event; the app answers on the port with its listener endpoint), connects,
// and while it is wanted but not connected retries every second; a lost
// connection removes its cards. Started, stopped and asked on the main
// thread, where every change of its state happens; the app's calls arrive on
// the connection's queue and go to the sink from there, where their work
// stands only while that connection is the current one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/desktop/native/pipdeck/computer_use_application.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider_sink.h"
#include "extensions/computerControl/native/macos/computer_use_rendezvous.h"
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_host_xpc_protocol.h"
#include "platform/runloop/run_loop.h"

namespace korvo::computer_control {

class KorvoComputerUsePresentationProvider final
    : public pipdeck::KorvoHostedPresentationProvider,
      public std::enable_shared_from_this<KorvoComputerUsePresentationProvider> {
 public:
  static constexpr char kResourceID[] = "korvo-computer-use-presentation-provider";
  static constexpr char kProviderID[] = "computer-use";
  static constexpr std::chrono::seconds kRetryInterval{1};
  // Wait for the reply, user interaction allowed.
  static constexpr std::uint32_t kSendOptions = 0x23;
  static constexpr std::chrono::seconds kSendTimeout{15};
  // The endpoint follows the event's reply: the send's own limit, then as
  // long again for the endpoint.
  static constexpr std::chrono::seconds kEndpointWait = 2 * kSendTimeout;

  // initWithSink: holds the sink weakly; nothing is wanted, nothing connected.
  static std::shared_ptr<KorvoComputerUsePresentationProvider> initWithSink(
      std::weak_ptr<pipdeck::KorvoHostedPresentationProviderSink> sink,
      std::shared_ptr<ComputerUseRendezvous> rendezvous,
      platform::RunLoop& loop = platform::RunLoop::main());
  // Lets go of the connection and the rendezvous without touching the sink.
  ~KorvoComputerUsePresentationProvider() override;

  pipdeck::HostedPresentationStatus startProvider() override;
  // {state: "connected" with a connection, else "connecting" while wanted or
  // connecting, else "idle"; recoverable: true}.
  pipdeck::HostedPresentationStatus status() const override;
  void stopProvider() override;
  std::string resourceID() const override { return kResourceID; }
  std::string providerID() const override { return kProviderID; }

 private:
  KorvoComputerUsePresentationProvider(std::weak_ptr<pipdeck::KorvoHostedPresentationProviderSink> sink,
                                       std::shared_ptr<ComputerUseRendezvous> rendezvous, platform::RunLoop& loop);

  void scheduleRetryIfNeeded();
  void cancelRetryTimer();
  void attemptConnection();
  // The two blocks of an attempt, for the rendezvous queue: the wait for the
  // app's endpoint on the current port, and the Apple event that carries the
  // port to the app. Each reports back to the main thread, holding the
  // provider weakly.
  std::function<void()> endpointWait(pid_t app, std::uint64_t attempt);
  std::function<void()> rendezvousEvent(pid_t app, std::uint64_t attempt);
  // Main thread, from the rendezvous queue: what attempt `attempt` came to.
  void connectEndpoint(const std::shared_ptr<ProducerEndpoint>& endpoint, pid_t peer, std::uint64_t attempt);
  void failAttempt(std::uint64_t attempt);
  // No attempt is under way any more: its port goes (ending its wait), and
  // whatever it still reports is stale.
  void endAttempt();
  void handleConnectionLoss(const std::weak_ptr<ProducerConnection>& lost);
  void removeAllPresentations();

  std::weak_ptr<pipdeck::KorvoHostedPresentationProviderSink> sink_;
  std::shared_ptr<ComputerUseRendezvous> rendezvous_;
  platform::RunLoop& loop_;
  bool connecting_ = false;
  bool desired_ = false;
  std::shared_ptr<ProducerConnection> connection_;
  // What the connection exports; it holds it only weakly.
  std::shared_ptr<KorvoRemoteHostedPIPHostXPCProtocol> connectionCalls_;
  // Connections made so far; the current one is the last.
  std::uint64_t connections_ = 0;
  std::shared_ptr<RendezvousPort> rendezvousPort_;
  std::optional<platform::TimerId> retryTimer_;
  // The generation of the current attempt; completions of any other change nothing.
  std::uint64_t attempt_ = 0;
};

}  // namespace korvo::computer_control
