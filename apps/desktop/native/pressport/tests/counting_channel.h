// Test-only: a press channel that counts its calls and its release, shared
// with the test that made it. Any thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "apps/desktop/native/pressport/press_channel.h"
#include "apps/desktop/native/pressport/receiver_listener.h"

namespace korvo::pressport {

struct ChannelCounts {
  std::atomic<int> calls{0};
  std::atomic<int> releases{0};
  std::atomic<int> made{0};

  std::string callerThreadName() {
    std::lock_guard lock(mutex);
    return caller;
  }

  std::mutex mutex;
  std::string caller;  // the name of the thread of the last call
};

class CountingChannel final : public PressChannel {
 public:
  explicit CountingChannel(std::shared_ptr<ChannelCounts> counts) : counts_(std::move(counts)) {}
  void call() override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
      std::lock_guard lock(counts_->mutex);
      counts_->caller = name;
    }
    ++counts_->calls;
  }
  void release() override { ++counts_->releases; }

 private:
  std::shared_ptr<ChannelCounts> counts_;
};

// Makes a counting channel each time it is asked, counting that too.
inline PressChannelFactory countingFactory(const std::shared_ptr<ChannelCounts>& counts) {
  return [counts] {
    ++counts->made;
    return std::make_unique<CountingChannel>(counts);
  };
}

}  // namespace korvo::pressport
