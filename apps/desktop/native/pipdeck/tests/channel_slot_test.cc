#include "apps/desktop/native/pipdeck/channel_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/testing/returns_within.h"

namespace korvo::pipdeck {
namespace {

// What became of a channel. Node frees a channel once its finalizer has run,
// so a send or abort after that touches freed memory: counted here.
struct ChannelLife {
  std::atomic<bool> freed{false};
  std::atomic<int> usedAfterFree{0};
  std::vector<int> sent;
  int aborts = 0;
  std::function<void()> whileAborting;
};

class FakeChannel {
 public:
  explicit FakeChannel(std::shared_ptr<ChannelLife> life) : life_(std::move(life)) {}

  void send(int payload) const {
    use();
    life_->sent.push_back(payload);
  }
  void abort() const {
    if (life_->whileAborting) life_->whileAborting();
    use();
    ++life_->aborts;
  }

 private:
  void use() const {
    if (life_->freed) ++life_->usedAfterFree;
  }

  std::shared_ptr<ChannelLife> life_;
};

using Slot = ChannelSlot<FakeChannel>;

// Installs a new channel made in `owner`; answers its finalizer data.
void* install(Slot& slot, const std::shared_ptr<ChannelLife>& life, const void* owner) {
  void* data = nullptr;
  slot.replace(owner, [&](void* finalizeData) {
    data = finalizeData;
    return std::optional<FakeChannel>(FakeChannel(life));
  });
  return data;
}

// Node ends a channel on its environment's thread: the finalizer, then the free.
void end(ChannelLife& life, void* finalizeData) {
  Slot::finalized(finalizeData);
  life.freed = true;
}

// Environments, told apart by address.
int gOwner;
int gOtherOwner;

TEST(ChannelSlot, NodeCannotEndAChannelWhileTheSlotAbortsIt) {
  const std::vector<std::pair<const char*, std::function<void(Slot&)>>> aborts = {
      {"abort", [](Slot& slot) { slot.abort(); }},
      {"replace", [](Slot& slot) { slot.replace(&gOwner, [](void*) { return std::optional<FakeChannel>(); }); }},
  };
  for (const auto& [what, abortIn] : aborts) {
    Slot slot;
    const auto life = std::make_shared<ChannelLife>();
    void* finalizeData = install(slot, life, &gOwner);
    // Its environment goes just as the slot aborts it, the worst moment.
    std::thread environment;
    life->whileAborting = [&] {
      std::promise<void> ended;
      auto hasEnded = ended.get_future();
      environment = std::thread([&, ended = std::move(ended)]() mutable {
        end(*life, finalizeData);
        ended.set_value();
      });
      // Still not ended by then: the finalizer waits for the abort, as it must.
      hasEnded.wait_for(std::chrono::milliseconds(200));
    };
    abortIn(slot);
    environment.join();
    EXPECT_EQ(life->aborts, 1) << what;
    EXPECT_EQ(life->usedAfterFree, 0) << what;
  }
}

TEST(ChannelSlot, SendsReachOnlyTheLatestChannelAndNoneThatNodeEnded) {
  Slot slot;
  const auto first = std::make_shared<ChannelLife>();
  const auto second = std::make_shared<ChannelLife>();
  const auto third = std::make_shared<ChannelLife>();
  void* firstData = install(slot, first, &gOwner);
  slot.send(1);
  void* secondData = install(slot, second, &gOwner);
  // The replaced channel's end comes late; it leaves its successor be.
  end(*first, firstData);
  slot.send(2);
  end(*second, secondData);
  slot.send(3);
  slot.abort();

  void* thirdData = install(slot, third, &gOtherOwner);
  slot.forget(&gOwner);
  slot.send(4);
  slot.forget(&gOtherOwner);  // its environment's teardown
  slot.send(5);
  end(*third, thirdData);
  slot.abort();

  EXPECT_EQ(first->sent, std::vector<int>{1});
  EXPECT_EQ(second->sent, std::vector<int>{2});
  EXPECT_EQ(third->sent, std::vector<int>{4});
  EXPECT_EQ(first->aborts, 1);
  EXPECT_EQ(second->aborts, 0);
  EXPECT_EQ(third->aborts, 0);
  for (const auto& life : {first, second, third}) EXPECT_EQ(life->usedAfterFree, 0);
}

// Making a channel can run script (async hooks), which may set a handler or
// make the host emit: on the thread that is replacing the slot's channel.
TEST(ChannelSlot, MakingAChannelMayReachTheSlotAgain) {
  // Shared with a replace that a fault leaves waiting for its own lock.
  struct Shared {
    Slot slot;
    std::shared_ptr<ChannelLife> old = std::make_shared<ChannelLife>();
    std::shared_ptr<ChannelLife> made = std::make_shared<ChannelLife>();
    std::shared_ptr<ChannelLife> nested = std::make_shared<ChannelLife>();
    void* madeData = nullptr;
    void* nestedData = nullptr;
  };
  const std::vector<std::pair<const char*, std::function<void(Shared&)>>> reaches = {
      {"send", [](Shared& shared) { shared.slot.send(1); }},
      {"abort", [](Shared& shared) { shared.slot.abort(); }},
      {"replace", [](Shared& shared) { shared.nestedData = install(shared.slot, shared.nested, &gOwner); }},
  };
  for (const auto& [what, reach] : reaches) {
    SCOPED_TRACE(what);
    const auto shared = std::make_shared<Shared>();
    void* oldData = install(shared->slot, shared->old, &gOwner);
    ASSERT_TRUE(korvo::testing::returnsWithin(std::chrono::seconds(10), [shared, reach = reach] {
      shared->slot.replace(&gOwner, [&](void* finalizeData) {
        shared->madeData = finalizeData;
        reach(*shared);
        return std::optional<FakeChannel>(FakeChannel(shared->made));
      });
    })) << "the replace waits for the slot it holds";
    // The channel made last stands; the nested one went with its install.
    if (shared->nestedData != nullptr) end(*shared->nested, shared->nestedData);
    shared->slot.send(2);
    shared->slot.abort();
    end(*shared->old, oldData);
    end(*shared->made, shared->madeData);
    EXPECT_EQ(shared->old->aborts, 1);
    EXPECT_EQ(shared->made->sent, std::vector<int>{2});
    EXPECT_EQ(shared->made->aborts, 1);
    EXPECT_TRUE(shared->nested->sent.empty());
    EXPECT_EQ(shared->nested->aborts, shared->nestedData != nullptr ? 1 : 0);
    EXPECT_EQ(shared->nested->usedAfterFree, 0);
  }
}

}  // namespace
}  // namespace korvo::pipdeck
