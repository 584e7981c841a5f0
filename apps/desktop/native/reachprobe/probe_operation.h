// One reachability probe: a TCP connection bounded by a 3 s timer, ending once
// (ready, failure, Local Network denial, timeout or cancel) and reporting
// through its channel. Shared by reference between the binding (script thread)
// and the work queued on the environment's probe queue.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "apps/desktop/native/reachprobe/probe_channel.h"
#include "apps/desktop/native/reachprobe/probe_environment.h"
#include "apps/desktop/native/reachprobe/probe_result.h"
#include "platform/network/connection.h"
#include "platform/network/host.h"

namespace korvo::reachprobe {

class ProbeOperation : public std::enable_shared_from_this<ProbeOperation> {
 public:
  explicit ProbeOperation(std::shared_ptr<ProbeEnvironment> owner) : owner_(std::move(owner)) {}

  // Script thread: the channel becomes the probe's and the probe counts as live
  // until channelFinalized().
  void attachChannel(std::unique_ptr<ProbeChannel> channel);
  // Script thread: queue work on the probe queue.
  void queueStart(platform::Host host, std::uint16_t port);
  void queueFinish(ProbeResult result, bool notify);
  // Script thread: the first call ends the probe with unknown; later ones do nothing.
  void cancel();
  // Script thread, from the channel's finalizer: stops what still runs, without
  // a call, and frees the probe's slot.
  void channelFinalized();

  // The result a delivered call reports.
  ProbeResult result() const;

 private:
  void start(const platform::Host& host, std::uint16_t port);
  void onConnectionStateChange(platform::ConnectionEvent event);
  void finish(ProbeResult result, bool notify);

  const std::shared_ptr<ProbeEnvironment> owner_;  // first: outlives the connection
  bool cancellationRequested_ = false;             // script thread

  mutable std::mutex bridgeLock_;
  std::unique_ptr<ProbeChannel> tsfn_;  // guarded by bridgeLock_
  ProbeResult result_ = ProbeResult::unknown;  // guarded by bridgeLock_

  // Probe queue only.
  std::shared_ptr<platform::Connection> connection_;
  std::optional<platform::TimerId> timer_;
  bool finished_ = false;
};

}  // namespace korvo::reachprobe
