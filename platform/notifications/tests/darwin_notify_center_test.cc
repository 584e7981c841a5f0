#include "platform/notifications/darwin_notify_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

// What one observer was called with, and on which threads.
class Received {
 public:
  void add(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.push_back(name);
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  // A deadline, not a timing check: fails only when nothing comes at all.
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return names_.size() >= count; });
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  std::vector<std::thread::id> threads_;
};

void record(DarwinNotifyCenter&, void* observer, const std::string& name) {
  static_cast<Received*>(observer)->add(name);
}

void recordAndRemoveSelf(DarwinNotifyCenter& center, void* observer, const std::string& name) {
  center.removeObserver(observer, name);
  record(center, observer, name);
}

class DarwinNotifyCenterTest : public ::testing::Test {
 protected:
  void TearDown() override { center_.removeObserver(&sentinel_, kSentinel); }

  void post(const std::string& name) {
    const auto result = center_.postNotification(name);
    ASSERT_TRUE(result) << result.error().message();
  }

  // Datagrams of one socket arrive in order, so once the sentinel's own post
  // comes back every earlier post has been dispatched.
  void flush() {
    ASSERT_FALSE(center_.addObserver(&sentinel_, kSentinel, record));
    const std::size_t seen = sentinel_.names().size();
    post(kSentinel);
    ASSERT_TRUE(sentinel_.waitFor(seen + 1));
  }

  static constexpr const char* kSentinel = "test.Sentinel";
  testing::IsolatedUserDirs runtime_;
  DarwinNotifyCenter& center_ = DarwinNotifyCenter::shared();
  Received sentinel_;
};

TEST_F(DarwinNotifyCenterTest, CallbackRunsOnTheCentersThreadForItsNameOnly) {
  Received received;
  ASSERT_FALSE(center_.addObserver(&received, "app.Changed", record));
  ASSERT_FALSE(center_.addObserver(&received, "app.Changed", record));  // registered once

  post("app.Unrelated");
  post("app.changed");
  post("app.Changed");
  flush();
  center_.removeObserver(&received, "app.Changed");

  EXPECT_EQ(received.names(), std::vector<std::string>{"app.Changed"});
  ASSERT_EQ(received.threads().size(), 1u);
  EXPECT_NE(received.threads()[0], std::this_thread::get_id());
}

TEST_F(DarwinNotifyCenterTest, CallbackMayRemoveItsOwnObserver) {
  Received received;
  ASSERT_FALSE(center_.addObserver(&received, "app.Changed", recordAndRemoveSelf));

  post("app.Changed");
  post("app.Changed");
  flush();

  EXPECT_EQ(received.names().size(), 1u);
}

TEST_F(DarwinNotifyCenterTest, NoCallbackTouchesAnObserverOnceItsRemovalReturned) {
  flush();  // the sentinel keeps the socket, so the flood goes on after the removal
  auto received = std::make_unique<Received>();
  ASSERT_FALSE(center_.addObserver(received.get(), "app.Flood", record));
  std::atomic<bool> flooding{true};
  std::thread poster([&] {
    while (flooding) (void)center_.postNotification("app.Flood");
  });

  ASSERT_TRUE(received->waitFor(5));
  center_.removeObserver(received.get(), "app.Flood");
  received.reset();  // a late callback is a use after free under the address sanitizer
  flooding = false;
  poster.join();
  flush();
}

}  // namespace
}  // namespace korvo::platform
