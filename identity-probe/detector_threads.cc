/*
 * Runs each detector on a detached thread with a copied sender of one shared channel, then blocks
 * until all senders are gone.
 */
#include "identity-probe/detector_threads.h"

#include <system_error>
#include <thread>

#include "identity-probe/indicator_channel.h"

namespace korvo::hostsense {
namespace {

void run_detector(Detector detector, const Probe& probe, IndicatorChannel::Sender& sender) {
  if (const std::optional<Indicator> indicator = detector(probe)) sender.send(*indicator);
  // The last the thread does with anything shared: after it the receiver may
  // return and `probe` may be gone.
  sender.drop();
}

}  // namespace

bool start_detached_thread(std::function<void()> work) {
  try {
    // std::thread reports a failed start by throwing std::system_error.
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::optional<std::vector<Indicator>> collect_indicators(const Probe& probe,
                                                         std::span<const Detector> detectors,
                                                         const ThreadStarter& start_thread) {
  auto channel = std::make_shared<IndicatorChannel>();
  IndicatorChannel::Sender own(channel);
  for (const Detector detector : detectors) {
    // Copying `own` counts a sender before the thread exists, so the count cannot reach zero
    // early.
    const bool started = start_thread([detector, &probe, sender = own]() mutable {
      run_detector(detector, probe, sender);
    });
    if (!started) return std::nullopt;
  }
  // Otherwise the main thread's sender keeps the count above zero and receive_all waits forever.
  own.drop();
  return channel->receive_all();
}

}  // namespace korvo::hostsense
