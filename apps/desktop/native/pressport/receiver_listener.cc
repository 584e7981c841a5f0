#include "apps/desktop/native/pressport/receiver_listener.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "apps/desktop/native/pressport/receiver_matching.h"
#include "platform/hid/hid_access.h"
#include "platform/hid/hid_manager.h"
#include "platform/runloop/run_loop.h"

namespace korvo::pressport {
namespace {

using platform::HidDeviceId;
using platform::HidDeviceRef;
using platform::HidManager;
using platform::HidReturn;
using platform::HidValue;
using platform::RunLoop;
using Semaphore = std::binary_semaphore;

// Linux keeps the first 15 bytes of a thread's name.
constexpr char kHidThreadName[] = "korvo.loop.dji-mic-hid";

// Shared by start and the thread it made: signalled once the thread has
// decided whether the listener runs.
struct HidThreadStartup {
  Semaphore semaphore{0};
  std::atomic<bool> succeeded{false};
};

// The module state, every field guarded by `lock`.
struct ListenerGlobals {
  std::mutex lock;  // gStateLock
  bool running = false;
  bool managerOpen = false;
  std::shared_ptr<RunLoop> hidRunLoop;
  std::shared_ptr<Semaphore> threadStopped;
  std::unique_ptr<PressChannel> tsfn;
  std::shared_ptr<HidManager> hidManager;
  std::set<HidDeviceId> targetDevices;
  bool volumeUpPressed = false;
  // The listener the fields belong to. Each stop sequence retires it, so
  // that a thread of an earlier start, late or still tearing down, touches
  // nothing here and only closes its own manager.
  std::uint64_t generation = 0;

  // Serializes start and stop when script threads of several environments
  // call at once; the HID thread never takes it.
  std::mutex control;
};

ListenerGlobals& globals() {
  // Leaked: a late HID thread may still take the lock while the process exits.
  static auto* const state = new ListenerGlobals;
  return *state;
}

void deviceMatchedCallback(std::uint64_t generation, HidReturn result, const HidDeviceRef& device) {
  if (result != platform::kHidSuccess || !isTargetDevice(*device)) return;
  ListenerGlobals& g = globals();
  std::lock_guard lock(g.lock);
  if (g.generation == generation) g.targetDevices.insert(device->id());
}

void deviceRemovedCallback(std::uint64_t generation, HidReturn, const HidDeviceRef& device) {
  ListenerGlobals& g = globals();
  std::lock_guard lock(g.lock);
  if (g.generation == generation && g.targetDevices.erase(device->id()) > 0) g.volumeUpPressed = false;
}

void inputValueCallback(std::uint64_t generation, HidReturn result, const HidValue& value) {
  if (result != platform::kHidSuccess) return;
  if (value.element.usagePage != kConsumerPage || value.element.usage != kVolumeIncrementUsage) return;
  const std::int64_t level = value.integerValue;
  ListenerGlobals& g = globals();
  std::unique_lock lock(g.lock);
  if (g.generation != generation) return;
  if (!g.running || !g.managerOpen || !g.targetDevices.contains(value.element.device->id())) {
    g.volumeUpPressed = false;
    return;
  }
  const bool wasPressed = std::exchange(g.volumeUpPressed, level != 0);
  lock.unlock();
  if (level == 0 || wasPressed) return;
  // The call is made under the lock, so that a stop cannot release the
  // channel between the check and the call.
  lock.lock();
  if (g.generation == generation && g.running && g.tsfn) g.tsfn->call();
}

// A run loop owned by the calling thread, or nothing when the system has no
// descriptors for one.
std::shared_ptr<RunLoop> loopOfThisThread() {
  try {
    auto loop = std::make_shared<RunLoop>();
    loop->claimCurrentThread();
    return loop;
  } catch (const platform::ResourcesUnavailable&) {
    return nullptr;
  }
}

void hidThreadMain(std::uint64_t generation, std::shared_ptr<HidThreadStartup> startup,
                   std::shared_ptr<Semaphore> stopped) {
  pthread_setname_np(pthread_self(), std::string(kHidThreadName, 15).c_str());
  const auto manager = HidManager::create();
  manager->setDeviceMatching(targetDeviceMatchingDictionary());
  manager->setInputValueMatching(volumeIncrementMatchingDictionary());
  manager->registerDeviceMatchingCallback(
      [generation](HidReturn result, const HidDeviceRef& device) { deviceMatchedCallback(generation, result, device); });
  manager->registerDeviceRemovalCallback(
      [generation](HidReturn result, const HidDeviceRef& device) { deviceRemovedCallback(generation, result, device); });
  manager->registerInputValueCallback(
      [generation](HidReturn result, const HidValue& value) { inputValueCallback(generation, result, value); });
  // Without descriptors for its loop the thread cannot listen: that start
  // fails as one whose open failed, seizing nothing.
  const auto loop = loopOfThisThread();
  if (loop) manager->scheduleWithRunLoop(*loop, platform::RunLoopMode::kDefault);

  const bool opened = loop && manager->open(platform::kHidOptionsSeizeDevice) == platform::kHidSuccess;
  std::set<HidDeviceId> receivers = opened ? currentTargetDeviceIdentifiers(*manager) : std::set<HidDeviceId>{};

  ListenerGlobals& g = globals();
  std::unique_lock lock(g.lock);
  const bool current = g.generation == generation;
  if (current) {
    g.hidManager = manager;
    g.hidRunLoop = loop;
    g.managerOpen = opened;
    g.targetDevices = std::move(receivers);
  }
  const bool runs = current && g.running && g.managerOpen && !g.targetDevices.empty();
  if (current && !runs) g.running = false;
  startup->succeeded = runs;
  lock.unlock();
  startup->semaphore.release();
  // A stop that came since leaves the loop stopped already, so it returns at once.
  if (runs) loop->run();

  if (loop) manager->unscheduleFromRunLoop(*loop, platform::RunLoopMode::kDefault);
  if (opened) manager->close(platform::kHidOptionsNone);
  lock.lock();
  if (g.generation == generation) {
    g.hidManager.reset();
    g.hidRunLoop.reset();
    g.managerOpen = false;
    g.running = false;
    g.targetDevices.clear();
    g.volumeUpPressed = false;
  }
  lock.unlock();
  stopped->release();
}

// stopHidListener. Requires globals().control.
void stopHidListenerLocked() {
  ListenerGlobals& g = globals();
  std::unique_lock lock(g.lock);
  g.running = false;
  ++g.generation;
  const auto loop = g.hidRunLoop;
  const auto stopped = g.threadStopped;
  auto channel = std::move(g.tsfn);
  lock.unlock();

  // A thread that never reached its run loop is still opening the devices,
  // which may take long; retired, it closes them by itself when it gets there.
  if (loop) {
    loop->stop();
    if (stopped) stopped->try_acquire_for(kListenerWait);
  }

  lock.lock();
  g.threadStopped.reset();
  g.hidManager.reset();
  g.hidRunLoop.reset();
  g.managerOpen = false;
  g.targetDevices.clear();
  g.volumeUpPressed = false;
  lock.unlock();
  if (channel) channel->release();
}

}  // namespace

bool startReceiverListener(const PressChannelFactory& makeChannel) {
  ListenerGlobals& g = globals();
  std::lock_guard control(g.control);
  {
    std::lock_guard lock(g.lock);
    if (g.running && g.managerOpen) return true;
  }
  stopHidListenerLocked();
  if (platform::hidCheckAccess(platform::HidRequestType::kListenEvent) != platform::HidAccessType::kGranted) {
    return false;
  }
  auto channel = makeChannel();
  if (!channel) return false;

  const auto startup = std::make_shared<HidThreadStartup>();
  const auto stopped = std::make_shared<Semaphore>(0);
  std::uint64_t generation;
  {
    std::lock_guard lock(g.lock);
    g.tsfn = std::move(channel);
    g.running = true;
    g.threadStopped = stopped;
    generation = g.generation;
  }
  // Detached: the thread is waited for through its semaphores, and a handle
  // to forget could only end the process.
  bool decided = false;
  try {
    std::thread(hidThreadMain, generation, startup, stopped).detach();
    decided = startup->semaphore.try_acquire_for(kListenerWait);
  } catch (const std::system_error&) {
  }
  if (!decided || !startup->succeeded) {
    stopHidListenerLocked();
    return false;
  }
  return true;
}

void stopReceiverListener() {
  std::lock_guard control(globals().control);
  stopHidListenerLocked();
}

bool isReceiverListenerActive() {
  ListenerGlobals& g = globals();
  std::lock_guard lock(g.lock);
  return g.managerOpen && g.running;
}

bool hasConnectedPressport() {
  const auto manager = HidManager::create();
  manager->setDeviceMatching(targetDeviceMatchingDictionary());
  if (!currentTargetDeviceIdentifiers(*manager).empty()) return true;
  if (manager->open(platform::kHidOptionsNone) != platform::kHidSuccess) return false;
  const bool found = !currentTargetDeviceIdentifiers(*manager).empty();
  manager->close(platform::kHidOptionsNone);
  return found;
}

}  // namespace korvo::pressport
