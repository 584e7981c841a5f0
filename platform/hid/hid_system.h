// Inside the HID stand-in: the devices attached to the machine, every
// manager's state, and what the testing side sets (how opens go, Input
// Monitoring). Only platform/hid and its testing side include it; any thread,
// one lock for all of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/hid/hid_access.h"
#include "platform/hid/hid_manager.h"

namespace korvo::platform {

struct HidManager::State {
  HidProperties deviceMatching;
  HidProperties inputValueMatching;
  std::shared_ptr<const DeviceCallback> matched;
  std::shared_ptr<const DeviceCallback> removed;
  std::shared_ptr<const ValueCallback> value;
  RunLoop* loop = nullptr;
  bool open = false;
  bool seized = false;
};

enum class HidOpenBehavior { kSucceed, kFail, kHang };

// What one open() was called with.
struct HidOpenRecord {
  std::uint32_t options = 0;
  HidProperties deviceMatching;
  HidProperties inputValueMatching;
};

class HidSystem {
 public:
  using State = HidManager::State;

  static HidSystem& shared();

  void add(const std::shared_ptr<State>& manager);
  void remove(const State* manager);

  // open() and close() of a manager; open may wait for the testing side.
  HidReturn open(const std::shared_ptr<State>& manager, std::uint32_t options);
  HidReturn close(State& manager);
  void schedule(const std::shared_ptr<State>& manager, RunLoop& loop);
  // Only when scheduled on `loop`; nullptr: whatever loop it is scheduled on.
  void unschedule(State& manager, const RunLoop* loop);
  std::vector<HidDeviceRef> devicesFor(const State& manager);

  // The testing side.
  HidDeviceId attach(HidProperties properties);
  bool detach(HidDeviceId id);
  bool pushValue(HidDeviceId id, std::uint32_t usagePage, std::uint32_t usage,
                 std::int64_t integerValue, HidReturn result);
  void setOpenBehavior(HidOpenBehavior behavior);
  void releaseHangingOpens(HidReturn answer);
  std::size_t hangingOpenCount();
  void setDevicesVisibleBeforeOpen(bool visible);
  std::vector<HidOpenRecord> opensSeen();
  std::size_t openManagerCount(bool seizedOnly);
  // Waits until every delivery queued so far has been served (or dropped
  // with its loop).
  void flushDeliveries();
  void setAccess(std::optional<HidAccessType> access, bool requestGrants);
  int requestCount();
  // Detaches every device (telling open managers), releases hanging opens as
  // failed and forgets the settings and the records.
  void reset();

  // Input Monitoring, for hid_access.cc: what a test set, nothing without a
  // setting. A request is counted either way.
  std::optional<HidAccessType> accessSetting();
  std::optional<bool> requestSetting();

 private:
  HidSystem() = default;

  // Requires mutex_. Queues `deliver` on `manager`'s run loop when it is open
  // and scheduled; it runs only if the manager still is then.
  template <typename Deliver>
  void postLocked(const std::shared_ptr<State>& manager, Deliver deliver);
  void announceAttachedLocked(const std::shared_ptr<State>& manager);

  std::mutex mutex_;
  std::condition_variable hangReleased_;
  std::map<HidDeviceId, HidDeviceRef> devices_;
  std::vector<std::weak_ptr<State>> managers_;
  std::uint64_t nextDeviceId_ = 1;
  HidOpenBehavior openBehavior_ = HidOpenBehavior::kSucceed;
  std::uint64_t hangRelease_ = 0;
  HidReturn hangAnswer_ = kHidError;
  std::size_t hanging_ = 0;
  bool visibleBeforeOpen_ = true;
  std::vector<HidOpenRecord> opens_;
  std::optional<HidAccessType> access_;
  bool requestGrants_ = false;
  int requests_ = 0;
};

}  // namespace korvo::platform
