// The HID manager: a client's view of the HID devices attached to the
// machine, with callbacks for arrival, removal and input values delivered on
// the run loop the manager is scheduled on. Opening it opens the devices,
// exclusively when seized. The stand-in applies no matching: every attached
// device is the manager's, so the client's own device test decides.
// Created and driven from any one thread; callbacks run on its run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/hid/hid_device.h"
#include "platform/runloop/run_loop.h"

namespace korvo::platform {

// The platform's result codes, as they reach callbacks and open().
using HidReturn = std::int32_t;
inline constexpr HidReturn kHidSuccess = 0;
inline constexpr HidReturn kHidError = static_cast<HidReturn>(0xE00002BC);

// Options of open() and close().
inline constexpr std::uint32_t kHidOptionsNone = 0;
inline constexpr std::uint32_t kHidOptionsSeizeDevice = 1;

class HidSystem;

class HidManager {
 public:
  using DeviceCallback = std::function<void(HidReturn result, const HidDeviceRef& device)>;
  using ValueCallback = std::function<void(HidReturn result, const HidValue& value)>;

  static std::shared_ptr<HidManager> create();
  // Closes and unschedules the manager.
  ~HidManager();
  HidManager(const HidManager&) = delete;
  HidManager& operator=(const HidManager&) = delete;

  // Recorded for tests; the stand-in matches every device.
  void setDeviceMatching(HidProperties matching);
  void setInputValueMatching(HidProperties matching);

  void registerDeviceMatchingCallback(DeviceCallback callback);
  void registerDeviceRemovalCallback(DeviceCallback callback);
  void registerInputValueCallback(ValueCallback callback);

  // Callbacks are posted to `loop` from here on, and an open manager hears of
  // the devices already attached. The loop must outlive the scheduling:
  // unschedule (or destroy the manager) before it goes.
  void scheduleWithRunLoop(RunLoop& loop, RunLoopMode mode);
  void unscheduleFromRunLoop(RunLoop& loop, RunLoopMode mode);

  // May block: the system takes its time to open some devices.
  HidReturn open(std::uint32_t options);
  HidReturn close(std::uint32_t options);

  // The devices attached now; empty for none. An unopened manager sees them
  // too, unless the system shows devices to open managers only.
  std::vector<HidDeviceRef> copyDevices() const;

 private:
  friend class HidSystem;
  HidManager() = default;
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace korvo::platform
