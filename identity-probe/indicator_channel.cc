/*
 * Counts live senders under the channel's mutex; the last drop wakes the receiver, which takes the
 * collected vector.
 */
#include "identity-probe/indicator_channel.h"

namespace korvo::hostsense {

IndicatorChannel::Sender::Sender(std::shared_ptr<IndicatorChannel> channel)
    : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->mutex_);
  ++channel_->senders_;
}

void IndicatorChannel::Sender::send(const Indicator& indicator) const {
  std::lock_guard lock(channel_->mutex_);
  channel_->received_.push_back(indicator);
}

void IndicatorChannel::Sender::drop() {
  if (!channel_) return;
  // Moving out first makes a later drop, such as the destructor's, do nothing, and the local copy
  // keeps the channel alive while it is locked.
  const std::shared_ptr<IndicatorChannel> channel = std::move(channel_);
  std::lock_guard lock(channel->mutex_);
  if (--channel->senders_ == 0) channel->senders_gone_.notify_all();
}

std::vector<Indicator> IndicatorChannel::receive_all() {
  std::unique_lock lock(mutex_);
  senders_gone_.wait(lock, [this] { return senders_ == 0; });
  return std::move(received_);
}

}  // namespace korvo::hostsense
