// An unbounded multi-producer, single-consumer channel of indicators: each
// detector thread owns a sender, and the receiver collects until every sender
// is gone. Senders share the channel, so a detector thread that outlives the
// receiver (the threads are never joined) touches no destroyed state.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "identity-probe/evaluation.h"

namespace korvo::hostsense {

class IndicatorChannel {
 public:
  // Copies count as senders of their own; a moved-from sender is none.
  class Sender {
   public:
    explicit Sender(std::shared_ptr<IndicatorChannel> channel);
    Sender(const Sender& other) : Sender(other.channel_) {}
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender&) = delete;
    Sender& operator=(Sender&&) = delete;
    ~Sender() { drop(); }

    void send(const Indicator& indicator) const;
    void drop();

   private:
    std::shared_ptr<IndicatorChannel> channel_;
  };

  // Blocks until no sender is left; answers what was sent, in arrival order.
  std::vector<Indicator> receive_all();

 private:
  std::mutex mutex_;
  std::condition_variable senders_gone_;
  std::vector<Indicator> received_;
  int senders_ = 0;
};

}  // namespace korvo::hostsense
