// The computer-use provider: connects the presentation host to the
// computer-use app, a separate application that renders the agent's live
// computer-use session into layer contexts, and forwards the app's calls to
// the host's sink as "computer-use" cards. It finds the app's XPC endpoint by
// a rendezvous (a Mach port whose send right goes to the app in an Apple
// event; the app answers on the port with its listener endpoint), connects,
// and while it is wanted but not connected retries every second; a lost
// connection removes its cards. Started, stopped and asked on the main
// thread, where every change of its state happens; the app's calls arrive on
// the connection's queue and go to the sink from there.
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
      public KorvoRemoteHostedPIPHostXPCProtocol,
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

  // --- The provider (main thread) ---------------------------------------

  pipdeck::HostedPresentationStatus startProvider() override;
  // {state: "connected" with a connection, else "connecting" while wanted or
  // connecting, else "idle"; recoverable: true}.
  pipdeck::HostedPresentationStatus status() const override;
  void stopProvider() override;
  std::string resourceID() const override { return kResourceID; }
  std::string providerID() const override { return kProviderID; }

  // --- The host protocol (the connection's queue) -----------------------
  // Each goes to the sink under "computer-use" with the app's reply, which
  // is answered false at once when the sink is gone or a size is not finite.

  void publishPresentationWithID(const std::string& presentationID, const std::string& threadID,
                                 const std::string& turnID, std::uint32_t contextID, double width, double height,
                                 Reply reply) override;
  void setSourceProcessIdentifier(std::int32_t processIdentifier, const std::string& presentationID,
                                  Reply reply) override;
  void prepareOperationWithPresentationID(const std::string& presentationID, std::uint64_t operationID,
                                          const std::string& kind, std::uint32_t contextID, double width,
                                          double height, const platform::XpcData& fencePayload,
                                          Reply reply) override;
  void completeOperationWithPresentationID(const std::string& presentationID, std::uint64_t operationID,
                                           Reply reply) override;
  void willEndStreamWithPresentationID(const std::string& presentationID, Reply reply) override;
  void invalidatePresentationWithID(const std::string& presentationID, Reply reply) override;
  void noteInteractionWithPresentationID(const std::string& presentationID, Reply reply) override;
  // Answers true at once; the location is not used.
  void setComputerUseCursorLocationWithX(double x, double y, bool isActive, Reply reply) override;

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
  std::shared_ptr<RendezvousPort> rendezvousPort_;
  std::optional<platform::TimerId> retryTimer_;
  // The generation of the current attempt; completions of any other change nothing.
  std::uint64_t attempt_ = 0;
};

}  // namespace korvo::computer_control
