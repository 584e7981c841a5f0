/*
 * Gives each HID manager a State that the shared HidSystem holds from creation until destruction;
 * every manager call forwards to the system with that state. Matching dictionaries and callbacks
 * are written straight into the state, while scheduling, opening, closing and listing devices go
 * through the system. The destructor closes, unschedules without naming a loop, then removes the
 * state, in that order.
 */
#include "platform/hid/hid_manager.h"

#include <utility>

#include "platform/hid/hid_system.h"

namespace korvo::platform {

std::shared_ptr<HidManager> HidManager::create() {
  std::shared_ptr<HidManager> manager(new HidManager);
  // The state exists before the system is told of it, so the system never holds an empty pointer.
  manager->state_ = std::make_shared<State>();
  HidSystem::shared().add(manager->state_);
  return manager;
}

HidManager::~HidManager() {
  // Closed and unscheduled before removal, so the system drops the state only after its own
  // bookkeeping for it is undone.
  HidSystem::shared().close(*state_);
  HidSystem::shared().unschedule(*state_, nullptr);
  HidSystem::shared().remove(state_.get());
}

// Set before the manager is scheduled or opened, by the thread that owns it:
// deliveries read the callbacks on that same thread.
void HidManager::setDeviceMatching(HidProperties matching) {
  state_->deviceMatching = std::move(matching);
}

void HidManager::setInputValueMatching(HidProperties matching) {
  state_->inputValueMatching = std::move(matching);
}

void HidManager::registerDeviceMatchingCallback(DeviceCallback callback) {
  // Registering again replaces the earlier callback.
  state_->matched = std::make_shared<const DeviceCallback>(std::move(callback));
}

void HidManager::registerDeviceRemovalCallback(DeviceCallback callback) {
  state_->removed = std::make_shared<const DeviceCallback>(std::move(callback));
}

void HidManager::registerInputValueCallback(ValueCallback callback) {
  state_->value = std::make_shared<const ValueCallback>(std::move(callback));
}

void HidManager::scheduleWithRunLoop(RunLoop& loop, RunLoopMode) {
  // The mode is ignored; the system schedules on the loop alone.
  HidSystem::shared().schedule(state_, loop);
}

void HidManager::unscheduleFromRunLoop(RunLoop& loop, RunLoopMode) {
  HidSystem::shared().unschedule(*state_, &loop);
}

// The options reach the system only on open; close ignores its own.
HidReturn HidManager::open(std::uint32_t options) { return HidSystem::shared().open(state_, options); }

HidReturn HidManager::close(std::uint32_t) { return HidSystem::shared().close(*state_); }

std::vector<HidDeviceRef> HidManager::copyDevices() const {
  return HidSystem::shared().devicesFor(*state_);
}

}  // namespace korvo::platform
