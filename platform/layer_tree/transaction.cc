/*
 * Implements Transaction with a per-thread stack of open transactions and a per-thread queue of
 * layers waiting for layout, plus process-wide flush observers and counters. begin pushes an entry
 * that inherits the enclosing disabled-actions setting. Deferred layers are laid out at the
 * outermost commit, before it pops, or at a flush. noteAnimatableChange counts an implicit
 * animation only when the innermost open transaction has actions enabled, or when none is open.
 */
#include "platform/layer_tree/transaction.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/layer_tree/layer.h"
#include "platform/layer_tree/transaction_counters.h"

namespace korvo::platform {
namespace {

struct OpenTransaction {
  bool disableActions = false;
};

struct ThreadTransactions {
  // An empty stack means no transaction is open on this thread.
  std::vector<OpenTransaction> stack;
  // Weak, so a queued layer that is destroyed before layout is skipped rather than kept alive.
  std::vector<std::weak_ptr<Layer>> pendingLayout;
};

ThreadTransactions& current() {
  // One per thread; transactions on different threads never see each other.
  thread_local ThreadTransactions transactions;
  return transactions;
}

void layOutPending() {
  // A layout may change other bounds and queue more layers; take turns until none wait.
  while (!current().pendingLayout.empty()) {
    // Moving the queue out lets layouts that queue more layers append to a fresh list, which the
    // outer loop then takes; clear leaves the moved-from vector in a known empty state.
    auto pending = std::move(current().pendingLayout);
    current().pendingLayout.clear();
    for (const auto& weak : pending) {
      // A layer that has died fails to lock and is skipped.
      if (auto layer = weak.lock()) layer->layoutIfNeeded();
    }
  }
}

using FlushObserver = std::shared_ptr<const std::function<void()>>;

struct FlushObservers {
  std::mutex mutex;
  std::map<std::uint64_t, FlushObserver> byId;
  std::uint64_t nextId = 1;
};

FlushObservers& flushObservers() {
  // Allocated once and never destroyed.
  static auto* observers = new FlushObservers;
  return *observers;
}

}  // namespace

TransactionCounters& transactionCounters() {
  static TransactionCounters counters;
  return counters;
}

void Transaction::begin() {
  auto& stack = current().stack;
  // An outermost transaction starts with actions enabled; a nested one copies the innermost
  // setting.
  stack.push_back({stack.empty() ? false : stack.back().disableActions});
}

void Transaction::commit() {
  auto& stack = current().stack;
  if (stack.empty()) return;
  // The outermost commit lays out under its own settings, so layout inside a
  // transaction without actions makes no implicit animation either.
  if (stack.size() == 1) layOutPending();
  // Popped only after layout, so layouts still run inside this transaction's settings, and any
  // layer they defer is still queued and caught by the loop.
  stack.pop_back();
  // Counts only a commit that closed a transaction.
  transactionCounters().commits++;
}

void Transaction::flush() {
  layOutPending();
  transactionCounters().flushes++;
  // Observers are copied under the lock and called after it is released, so one may add or remove
  // observers without deadlock; the shared pointers keep a removed observer alive through its
  // call.
  std::vector<FlushObserver> observers;
  {
    auto& all = flushObservers();
    std::lock_guard lock(all.mutex);
    for (const auto& [id, observer] : all.byId) observers.push_back(observer);
  }
  for (const auto& observer : observers) (*observer)();
}

std::uint64_t Transaction::addFlushObserver(std::function<void()> observer) {
  auto& all = flushObservers();
  std::lock_guard lock(all.mutex);
  // Ids start at 1 and only grow, so a removed id is never handed out again.
  const std::uint64_t id = all.nextId++;
  all.byId.emplace(id, std::make_shared<const std::function<void()>>(std::move(observer)));
  return id;
}

void Transaction::removeFlushObserver(std::uint64_t id) {
  auto& all = flushObservers();
  std::lock_guard lock(all.mutex);
  // Erasing an unknown id does nothing.
  all.byId.erase(id);
}

void Transaction::setDisableActions(bool disable) {
  // With no open transaction, nothing is stored.
  if (!current().stack.empty()) current().stack.back().disableActions = disable;
}

bool Transaction::disableActions() {
  const auto& stack = current().stack;
  return !stack.empty() && stack.back().disableActions;
}

void Transaction::noteAnimatableChange() {
  if (!disableActions()) transactionCounters().implicitAnimations++;
}

bool Transaction::deferLayout(Layer& layer) {
  // With no open transaction, the caller lays the layer out at once.
  if (current().stack.empty()) return false;
  // weak_from_this is empty for a layer not owned by a shared_ptr, and then the queued entry is
  // skipped at layout.
  current().pendingLayout.push_back(layer.weak_from_this());
  return true;
}

}  // namespace korvo::platform
