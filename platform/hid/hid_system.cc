/*
 * Keeps one process-wide record of the attached devices and of weak references to every manager's
 * state, all under one mutex, and turns each attach, detach and pushed value into a callback
 * posted to the run loop of each open, scheduled manager. Managers join through add and leave
 * through remove. open records what it was called with, may wait on a condition variable until the
 * testing side releases it, and on success marks the state open (and seized) and announces the
 * attached devices; schedule sets the loop and announces too. Each posted block rechecks, under
 * the lock, that its manager still lives, is open and is on the same loop, then delivers with the
 * lock released.
 */
#include "platform/hid/hid_system.h"

#include <algorithm>
#include <future>
#include <utility>

namespace korvo::platform {

// A function-local static is built once, even with callers on several threads, and is never
// deleted.
HidSystem& HidSystem::shared() {
  // Leaked: HID threads may still call in while the process exits.
  static auto* const system = new HidSystem;
  return *system;
}

template <typename Deliver>
void HidSystem::postLocked(const std::shared_ptr<State>& manager, Deliver deliver) {
  // A closed or unscheduled manager gets nothing queued, and nothing is kept for it to hear later.
  if (manager->loop == nullptr || !manager->open) return;
  RunLoop* const loop = manager->loop;
  // The block holds only a weak reference, so a queued delivery keeps no destroyed manager's state
  // alive; `loop` is captured so the block can tell when the manager has been moved to another
  // loop in the meantime.
  loop->post([this, weak = std::weak_ptr<State>(manager), loop, deliver = std::move(deliver)] {
    const auto state = weak.lock();
    if (!state) return;
    {
      // Close and unschedule can run on other threads between posting and running, so open and
      // loop are read again here under the same lock they are written under.
      std::lock_guard lock(mutex_);
      if (state->loop != loop || !state->open) return;
    }
    // The callback runs with mutex_ released, so a callback that calls back into this class does
    // not lock it again while holding it.
    deliver(*state);
  });
}

// Sends one matched callback per attached device, in ascending id order, gated by postLocked. It
// therefore sends nothing unless the manager is both open and scheduled, and since open and
// schedule both call it, whichever of the two comes second makes the announcement.
void HidSystem::announceAttachedLocked(const std::shared_ptr<State>& manager) {
  for (const auto& entry : devices_) {
    // The device reference is copied into the block, so the device outlives a detach that happens
    // before the block runs.
    postLocked(manager, [device = entry.second](State& state) {
      if (state.matched) (*state.matched)(kHidSuccess, device);
    });
  }
}

// Expired entries are pruned on each add, so destroyed managers that were never removed do not
// pile up.
void HidSystem::add(const std::shared_ptr<State>& manager) {
  std::lock_guard lock(mutex_);
  std::erase_if(managers_, [](const auto& weak) { return weak.expired(); });
  managers_.push_back(manager);
}

// Matches by address and drops every expired entry along the way.
void HidSystem::remove(const State* manager) {
  std::lock_guard lock(mutex_);
  std::erase_if(managers_, [manager](const auto& weak) {
    const auto state = weak.lock();
    return !state || state.get() == manager;
  });
}

HidReturn HidSystem::open(const std::shared_ptr<State>& manager, std::uint32_t options) {
  std::unique_lock lock(mutex_);
  // Recorded before the outcome is known, so failed and hanging opens appear in opensSeen too.
  opens_.push_back({options, manager->deviceMatching, manager->inputValueMatching});
  HidReturn result = openBehavior_ == HidOpenBehavior::kFail ? kHidError : kHidSuccess;
  // Only the current generation is waited on: each release bumps hangRelease_, so an open waiting
  // on 0 wakes when it becomes 1, while a later open snapshots 1 and hangs again. The wait
  // releases mutex_, so the testing side can call in meanwhile.
  if (openBehavior_ == HidOpenBehavior::kHang) {
    const std::uint64_t release = hangRelease_;
    ++hanging_;
    hangReleased_.wait(lock, [&] { return hangRelease_ != release; });
    --hanging_;
    result = hangAnswer_;
  }
  // A failed open leaves open and seized as they were.
  if (result != kHidSuccess) return result;
  manager->open = true;
  // Recomputed on each open, so reopening without the seize bit drops an earlier seize.
  manager->seized = (options & kHidOptionsSeizeDevice) != 0;
  announceAttachedLocked(manager);
  return kHidSuccess;
}

// Options are ignored. A second close answers kHidError, and blocks already queued are dropped by
// postLocked's recheck.
HidReturn HidSystem::close(State& manager) {
  std::lock_guard lock(mutex_);
  if (!manager.open) return kHidError;
  manager.open = false;
  manager.seized = false;
  return kHidSuccess;
}

void HidSystem::schedule(const std::shared_ptr<State>& manager, RunLoop& loop) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier loop; blocks still queued on the old loop fail the loop comparison and
  // are dropped.
  manager->loop = &loop;
  announceAttachedLocked(manager);
}

void HidSystem::unschedule(State& manager, const RunLoop* loop) {
  std::lock_guard lock(mutex_);
  if (loop == nullptr || manager.loop == loop) manager.loop = nullptr;
}

std::vector<HidDeviceRef> HidSystem::devicesFor(const State& manager) {
  std::lock_guard lock(mutex_);
  std::vector<HidDeviceRef> devices;
  // Refused only when the manager is unopened and visibility before open is off.
  if (!manager.open && !visibleBeforeOpen_) return devices;
  for (const auto& [id, device] : devices_) devices.push_back(device);
  return devices;
}

HidDeviceId HidSystem::attach(HidProperties properties) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only grow; reset leaves the counter alone, so an id is never reused in the
  // process.
  const HidDeviceId id{nextDeviceId_++};
  auto device = std::make_shared<const HidDevice>(id, std::move(properties));
  devices_.emplace(id, device);
  // Every live manager is offered the arrival; postLocked keeps only the open and scheduled ones.
  for (const auto& weak : managers_) {
    if (auto manager = weak.lock()) {
      postLocked(manager, [device](State& state) {
        if (state.matched) (*state.matched)(kHidSuccess, device);
      });
    }
  }
  return id;
}

bool HidSystem::detach(HidDeviceId id) {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(id);
  // An unknown or already detached id answers false and posts nothing.
  if (it == devices_.end()) return false;
  // Copied before the erase, so the removal callbacks still get the device.
  const HidDeviceRef device = it->second;
  devices_.erase(it);
  for (const auto& weak : managers_) {
    if (auto manager = weak.lock()) {
      postLocked(manager, [device](State& state) {
        if (state.removed) (*state.removed)(kHidSuccess, device);
      });
    }
  }
  return true;
}

bool HidSystem::pushValue(HidDeviceId id, std::uint32_t usagePage, std::uint32_t usage,
                          std::int64_t integerValue, HidReturn result) {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(id);
  if (it == devices_.end()) return false;
  const HidValue value{{usagePage, usage, it->second}, integerValue};
  // A seized device reports to the managers that seized it only.
  const bool seized = std::ranges::any_of(managers_, [](const auto& weak) {
    const auto state = weak.lock();
    return state && state->open && state->seized;
  });
  for (const auto& weak : managers_) {
    auto manager = weak.lock();
    if (!manager || (seized && !manager->seized)) continue;
    // The result is passed through, so a failed report still reaches the callback, carrying its
    // error code.
    postLocked(manager, [value, result](State& state) {
      if (state.value) (*state.value)(result, value);
    });
  }
  return true;
}

void HidSystem::setOpenBehavior(HidOpenBehavior behavior) {
  std::lock_guard lock(mutex_);
  // Affects only opens that start afterwards; opens already hanging keep waiting for a release.
  openBehavior_ = behavior;
}

void HidSystem::releaseHangingOpens(HidReturn answer) {
  // With nothing hanging, this only sets the answer and bumps the generation.
  std::lock_guard lock(mutex_);
  hangAnswer_ = answer;
  ++hangRelease_;
  hangReleased_.notify_all();
}

std::size_t HidSystem::hangingOpenCount() {
  std::lock_guard lock(mutex_);
  return hanging_;
}

void HidSystem::setDevicesVisibleBeforeOpen(bool visible) {
  std::lock_guard lock(mutex_);
  visibleBeforeOpen_ = visible;
}

std::vector<HidOpenRecord> HidSystem::opensSeen() {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller reads it without the lock.
  return opens_;
}

std::size_t HidSystem::openManagerCount(bool seizedOnly) {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(managers_, [seizedOnly](const auto& weak) {
    const auto state = weak.lock();
    return state && state->open && (!seizedOnly || state->seized);
  }));
}

// Queues a marker block behind the deliveries on each open, scheduled manager's loop, then waits
// for every marker outside the lock; holding mutex_ would block the queued deliveries, which take
// it to recheck.
void HidSystem::flushDeliveries() {
  std::vector<std::future<void>> served;
  {
    std::lock_guard lock(mutex_);
    for (const auto& weak : managers_) {
      const auto manager = weak.lock();
      if (!manager || manager->loop == nullptr || !manager->open) continue;
      auto done = std::make_shared<std::promise<void>>();
      served.push_back(done->get_future());
      manager->loop->post([done] { done->set_value(); });
    }
  }
  // A loop destroyed with the block still queued breaks the promise, which
  // ends the wait as well.
  for (auto& wait : served) wait.wait();
}

// A nullopt access clears the setting.
void HidSystem::setAccess(std::optional<HidAccessType> access, bool requestGrants) {
  std::lock_guard lock(mutex_);
  access_ = access;
  requestGrants_ = requestGrants;
}

int HidSystem::requestCount() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HidSystem::reset() {
  std::vector<HidDeviceId> attached;
  {
    std::lock_guard lock(mutex_);
    // Ids are gathered under the lock and then detached one by one through detach, which takes the
    // lock itself, so open managers still hear each removal.
    for (const auto& [id, device] : devices_) attached.push_back(id);
  }
  for (HidDeviceId id : attached) detach(id);
  // Hanging opens wake with kHidError and leave their managers closed.
  releaseHangingOpens(kHidError);
  std::lock_guard lock(mutex_);
  openBehavior_ = HidOpenBehavior::kSucceed;
  visibleBeforeOpen_ = true;
  opens_.clear();
  access_.reset();
  requestGrants_ = false;
  requests_ = 0;
}

std::optional<HidAccessType> HidSystem::accessSetting() {
  std::lock_guard lock(mutex_);
  return access_;
}

std::optional<bool> HidSystem::requestSetting() {
  std::lock_guard lock(mutex_);
  // Counted before the check, so a request with no setting is counted too.
  ++requests_;
  if (!access_) return std::nullopt;
  // The user answers the prompt once; the answer is what checks see from then on.
  if (*access_ == HidAccessType::kUnknown) {
    access_ = requestGrants_ ? HidAccessType::kGranted : HidAccessType::kDenied;
  }
  return *access_ == HidAccessType::kGranted;
}

}  // namespace korvo::platform
