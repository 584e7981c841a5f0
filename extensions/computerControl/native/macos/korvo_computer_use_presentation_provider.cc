/*
 * Keeps at most one connection to the computer-use app. While started, it finds the running app
 * and makes a rendezvous port. On the rendezvous queue it then waits for the app's listener
 * endpoint and, at the same time, sends the Apple event carrying the port. The endpoint is
 * connected back on the main thread. A repeating timer retries until a connection exists, and
 * losing the connection restarts the timer. Each attempt takes a number from attempt_, and
 * endAttempt bumps it, so results the queue posts for an attempt that has ended are ignored. Each
 * connection takes a number from connections_, which its calls' stillCurrent compares against.
 */
#include "extensions/computerControl/native/macos/korvo_computer_use_presentation_provider.h"

#include <utility>

#include "extensions/computerControl/native/macos/computer_use_connection_calls.h"

namespace korvo::computer_control {
namespace {

using pipdeck::HostedPresentationStatus;

}  // namespace

std::shared_ptr<KorvoComputerUsePresentationProvider> KorvoComputerUsePresentationProvider::initWithSink(
    std::weak_ptr<pipdeck::KorvoHostedPresentationProviderSink> sink, std::shared_ptr<ComputerUseRendezvous> rendezvous,
    platform::RunLoop& loop) {
  // Always owned by a shared_ptr, because the weak_from_this captures in timers, queued blocks and
  // loss handlers require one.
  return std::shared_ptr<KorvoComputerUsePresentationProvider>(
      new KorvoComputerUsePresentationProvider(std::move(sink), std::move(rendezvous), loop));
}

KorvoComputerUsePresentationProvider::KorvoComputerUsePresentationProvider(
    std::weak_ptr<pipdeck::KorvoHostedPresentationProviderSink> sink, std::shared_ptr<ComputerUseRendezvous> rendezvous,
    platform::RunLoop& loop)
    : sink_(std::move(sink)), rendezvous_(std::move(rendezvous)), loop_(loop) {}

// Invalidation here leaves presentations in the sink alone; only stopProvider and connection loss
// remove them.
KorvoComputerUsePresentationProvider::~KorvoComputerUsePresentationProvider() {
  cancelRetryTimer();
  if (connection_) connection_->invalidate();
  if (rendezvousPort_) rendezvousPort_->invalidate();
}

HostedPresentationStatus KorvoComputerUsePresentationProvider::startProvider() {
  if (desired_) return HostedPresentationStatus::alreadyStarted();
  desired_ = true;
  attemptConnection();
  // connection_ is only ever set later, from a posted block, so a started provider always gets the
  // retry timer here; connectEndpoint cancels it once connected.
  scheduleRetryIfNeeded();
  return HostedPresentationStatus::started();
}

HostedPresentationStatus KorvoComputerUsePresentationProvider::status() const {
  // The ternary takes precedence as connected, then connecting, then idle. A provider that is
  // started while the app is not running reports "connecting".
  const char* state = connection_ ? "connected" : connecting_ || desired_ ? "connecting" : "idle";
  return {state, {}, true};
}

void KorvoComputerUsePresentationProvider::stopProvider() {
  desired_ = false;
  cancelRetryTimer();
  // No longer current, so its invalidation report and the work of its calls
  // change nothing.
  if (const auto connection = std::exchange(connection_, nullptr)) connection->invalidate();
  connectionCalls_.reset();
  // Invalidating the port ends both queued waits early, and the bumped attempt number turns their
  // posted results into no-ops.
  endAttempt();
  removeAllPresentations();
}

void KorvoComputerUsePresentationProvider::scheduleRetryIfNeeded() {
  if (!desired_ || connection_ || retryTimer_) return;
  // Repeats every kRetryInterval. The weak capture keeps the timer from holding the provider
  // alive, and attemptConnection itself refuses while an attempt is still in flight.
  retryTimer_ = loop_.addTimer(kRetryInterval, true, platform::RunLoopMode::kDefault, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (self && self->desired_ && !self->connection_) self->attemptConnection();
  });
}

void KorvoComputerUsePresentationProvider::cancelRetryTimer() {
  if (retryTimer_) loop_.cancelTimer(*retryTimer_);
  retryTimer_.reset();
}

void KorvoComputerUsePresentationProvider::attemptConnection() {
  if (!desired_ || connection_ || connecting_) return;
  std::optional<pid_t> target;
  // The released build wins when both run.
  for (const std::string_view bundleIdentifier : pipdeck::kComputerUseBundleIdentifiers) {
    target = rendezvous_->runningApplicationProcessIdentifier(std::string(bundleIdentifier));
    if (target) break;
  }
  // With no app running, connecting_ stays false and nothing is held, so the next timer tick
  // simply looks again.
  if (!target) return;
  connecting_ = true;
  const std::uint64_t attempt = ++attempt_;
  rendezvousPort_ = rendezvous_->makeReceivePort();
  const std::uint32_t name = rendezvousPort_ ? rendezvousPort_->name() : 0;
  // A name of 0 means no usable right; endAttempt clears connecting_ so the timer can retry.
  if (name == 0 || !rendezvous_->insertSendRight(name)) return endAttempt();

  // They run side by side: the wait must be under way when the app answers.
  if (!rendezvous_->dispatchRendezvous(endpointWait(*target, attempt)) ||
      !rendezvous_->dispatchRendezvous(rendezvousEvent(*target, attempt))) {
    endAttempt();
  }
}

std::function<void()> KorvoComputerUsePresentationProvider::endpointWait(pid_t app, std::uint64_t attempt) {
  // The captured port keeps the RendezvousPort alive on the queue after endAttempt drops
  // rendezvousPort_; invalidating it ends receiveEndpoint's wait.
  return [weak = weak_from_this(), rendezvous = rendezvous_, port = rendezvousPort_, app, attempt, &loop = loop_] {
    auto endpoint = rendezvous->receiveEndpoint(*port, app, kEndpointWait);
    loop.post([weak, endpoint = std::move(endpoint), app, attempt] {
      const auto self = weak.lock();
      if (!self) return;
      if (endpoint) {
        self->connectEndpoint(endpoint, app, attempt);
      } else {
        self->failAttempt(attempt);
      }
    });
  };
}

std::function<void()> KorvoComputerUsePresentationProvider::rendezvousEvent(pid_t app, std::uint64_t attempt) {
  return [weak = weak_from_this(), rendezvous = rendezvous_, port = rendezvousPort_, app, attempt, &loop = loop_] {
    // Named when the event goes, from the port held here: one given up on
    // names nothing, and its name cannot pass to another attempt's port.
    const std::uint32_t portName = port->name();
    // With a reply, the wait for the endpoint decides the outcome.
    if (portName != 0 && rendezvous->sendRendezvousEvent(app, portName, kSendOptions, kSendTimeout)) return;
    // Only a failed event reports back; the failure counts only if this attempt is still the
    // current one.
    loop.post([weak, attempt] {
      if (const auto self = weak.lock()) self->failAttempt(attempt);
    });
  };
}

void KorvoComputerUsePresentationProvider::connectEndpoint(const std::shared_ptr<ProducerEndpoint>& endpoint,
                                                           pid_t peer, std::uint64_t attempt) {
  // A late or second endpoint, or one arriving after a stop, changes nothing.
  if (attempt != attempt_ || !desired_ || connection_) return;
  // Ends the attempt before connecting, which releases the port and makes the event block's late
  // result stale.
  endAttempt();
  connectionCalls_ = std::make_shared<ComputerUseConnectionCalls>(
      sink_, [weak = weak_from_this(), number = ++connections_] {
        const auto self = weak.lock();
        return self && self->connection_ && self->connections_ == number;
      });
  auto connection = rendezvous_->makeConnection(*endpoint, peer, connectionCalls_);
  // Failed for now, as any attempt may: the retries go on.
  if (!connection) return connectionCalls_.reset();
  const std::weak_ptr<ProducerConnection> weakConnection = connection;
  platform::RunLoop& loop = loop_;
  // The loss handler runs on the connection's queue, so it posts to the main loop. It passes the
  // connection weakly so that handleConnectionLoss can tell whether it is still the current one.
  connection->setLossHandler([weak = weak_from_this(), weakConnection, &loop] {
    loop.post([weak, weakConnection] {
      if (const auto self = weak.lock()) self->handleConnectionLoss(weakConnection);
    });
  });
  connection->resume();
  connection_ = connection;
  cancelRetryTimer();
  // Read here, on the main thread, for the reply that arrives on the connection's queue.
  const auto sink = sink_.lock();
  const std::optional<double> maxDisplaySize = sink ? std::optional(sink->maxDisplaySize()) : std::nullopt;
  // The max display size is sent only after a true connect reply, and only while the connection
  // still exists; its reply is ignored.
  connection->remoteObjectProxy().connectWithReply([weakConnection, maxDisplaySize](bool connected) {
    const auto live = weakConnection.lock();
    if (!connected || !live || !maxDisplaySize) return;
    live->remoteObjectProxy().setMaxDisplaySize(*maxDisplaySize, [](bool) {});
  });
}

void KorvoComputerUsePresentationProvider::failAttempt(std::uint64_t attempt) {
  // A result for an older attempt leaves the current one untouched.
  if (attempt == attempt_) endAttempt();
}

void KorvoComputerUsePresentationProvider::endAttempt() {
  connecting_ = false;
  // Bumping the number makes every block still carrying the old number stale.
  ++attempt_;
  if (const auto port = std::exchange(rendezvousPort_, nullptr)) port->invalidate();
}

void KorvoComputerUsePresentationProvider::handleConnectionLoss(const std::weak_ptr<ProducerConnection>& lost) {
  const auto connection = lost.lock();
  // A late report of a connection that is no longer the current one.
  if (!connection || connection != connection_) return;
  connection_.reset();
  connectionCalls_.reset();
  // Invalidated after it is cleared, so its calls' stillCurrent is already false.
  connection->invalidate();
  endAttempt();
  removeAllPresentations();
  // Restarts the retry timer only while the provider is still wanted.
  scheduleRetryIfNeeded();
}

void KorvoComputerUsePresentationProvider::removeAllPresentations() {
  // If the sink is already gone, there is nothing to remove.
  if (const auto sink = sink_.lock()) sink->removeAllPresentationsForProviderID(std::string(kProviderID));
}

}  // namespace korvo::computer_control
