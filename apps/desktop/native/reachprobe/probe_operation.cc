/*
 * Runs one reachability probe. Script-thread calls store the channel and queue start or finish on
 * the environment's serial queue. There, start opens the connection and arms a 3 s one-shot timer.
 * The first of a ready, failed or Local Network denied state, the timer or a queued finish ends
 * the probe. finish tears down the connection and timer and, under bridgeLock_, either delivers
 * one call after setting result_ or aborts the channel.
 */
#include "apps/desktop/native/reachprobe/probe_operation.h"

#include <chrono>

namespace korvo::reachprobe {

using platform::ConnectionEvent;
using platform::ConnectionState;

namespace {

constexpr auto kProbeTimeout = std::chrono::seconds(3);

}  // namespace

void ProbeOperation::attachChannel(std::unique_ptr<ProbeChannel> channel) {
  {
    std::lock_guard lock(bridgeLock_);
    tsfn_ = std::move(channel);
  }
  // The probe is counted only after its channel is stored; channelFinalized takes the count back.
  ++owner_->activeProbes;
}

void ProbeOperation::queueStart(platform::Host host, std::uint16_t port) {
  owner_->queue().async([self = shared_from_this(), host = std::move(host), port] {
    self->start(host, port);
  });
}

void ProbeOperation::queueFinish(ProbeResult result, bool notify) {
  owner_->queue().async(
      [self = shared_from_this(), result, notify] { self->finish(result, notify); });
}

void ProbeOperation::cancel() {
  // Only the first cancel queues a finish.
  if (cancellationRequested_) return;
  cancellationRequested_ = true;
  queueFinish(ProbeResult::unknown, true);
}

void ProbeOperation::channelFinalized() {
  {
    std::lock_guard lock(bridgeLock_);
    // The channel is dropped before the finish is queued, so that finish and any start still
    // queued find no channel and neither call nor abort it.
    tsfn_.reset();
  }
  // The finish still runs so that it stops the connection and timer on the queue.
  queueFinish(ProbeResult::unknown, false);
  --owner_->activeProbes;
}

ProbeResult ProbeOperation::result() const {
  std::lock_guard lock(bridgeLock_);
  return result_;
}

void ProbeOperation::start(const platform::Host& host, std::uint16_t port) {
  // A finish queued ahead of the start, for example by cancel, leaves the start with nothing to
  // do.
  if (finished_) return;
  {
    std::lock_guard lock(bridgeLock_);
    // No channel means the probe was already finalized, so no connection is opened.
    if (!tsfn_) return;
  }
  // The handlers hold weak references, so they never keep a probe alive that the binding and the
  // queue have let go.
  const std::weak_ptr<ProbeOperation> weak = weak_from_this();
  connection_ = platform::Connection::create(host, port);
  connection_->setStateHandler([weak](ConnectionEvent event) {
    if (auto self = weak.lock()) self->onConnectionStateChange(event);
  });
  timer_ = owner_->queue().runLoop().addTimer(
      kProbeTimeout, false, platform::RunLoopMode::kDefault, [weak] {
        if (auto self = weak.lock()) self->finish(ProbeResult::unknown, true);
      });
  connection_->start(owner_->queue());
}

void ProbeOperation::onConnectionStateChange(ConnectionEvent event) {
  if (finished_) return;
  switch (event.state) {
    case ConnectionState::kReady:
      finish(ProbeResult::tcpReachable, true);
      return;
    case ConnectionState::kFailed:
      finish(ProbeResult::unknown, true);
      return;
    case ConnectionState::kWaiting: {
      // A waiting state counts as a denial only on a system that supports probes and only when the
      // current path is unsatisfied for Local Network denial. Any other wait is left for the timer
      // to end.
      if (!systemSupportsProbes() || !connection_) return;
      const auto path = connection_->currentPath();
      if (path && path->status == platform::PathStatus::kUnsatisfied &&
          path->unsatisfiedReason == platform::UnsatisfiedReason::kLocalNetworkDenied) {
        finish(ProbeResult::localNetworkDenied, true);
      }
      return;
    }
    case ConnectionState::kSetup:
    case ConnectionState::kPreparing:
    case ConnectionState::kCancelled:
      return;
  }
}

void ProbeOperation::finish(ProbeResult result, bool notify) {
  if (finished_) return;
  finished_ = true;
  if (connection_) {
    // The handler is cleared before cancel, so the states that cancel produces never reach this
    // probe.
    connection_->setStateHandler(nullptr);
    connection_->cancel();
    connection_.reset();
  }
  if (timer_) {
    owner_->queue().runLoop().cancelTimer(*timer_);
    timer_.reset();
  }
  // The lock guards the channel and result_, which the script thread reads through result().
  std::lock_guard lock(bridgeLock_);
  if (!tsfn_) return;
  // Moving the channel out means finish delivers at most once and leaves tsfn_ empty for any later
  // finish.
  const std::unique_ptr<ProbeChannel> channel = std::move(tsfn_);
  if (!notify) {
    channel->abort();
    return;
  }
  result_ = result;
  // result_ is set before the call so that the receiver reads it. When the call answers kClosing,
  // the channel is not released here.
  if (channel->call() != ProbeChannel::CallOutcome::kClosing) channel->release();
}

}  // namespace korvo::reachprobe
