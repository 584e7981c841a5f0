/*
 * Installs an event tap at the HID level, served on the main run loop, that watches fn flag
 * changes, key events and system-defined events, and calls the stored press channel when fn goes
 * down and comes up with nothing else in between. The start and stop functions and the tap
 * callback share one leaked FnGlobals. Start fills it with the channel, tap and run-loop source.
 * The callback updates its flags, and stop tears the tap down and releases the channel. After a
 * lone fn tap fires, the globe key's next key-down and key-up are swallowed as well.
 */
#include "apps/desktop/native/pressport/fn_shortcut.h"

#include <chrono>
#include <memory>

#include "platform/runloop/main_queue.h"
#include "platform/runloop/run_loop.h"

namespace korvo::pressport {
namespace {

using platform::EventType;
using platform::RunLoop;
using platform::RunLoopMode;
using platform::TapVerdict;

// One millisecond is the length of each turn of the run loop that processFnEvents makes.
constexpr auto kProcessSlice = std::chrono::milliseconds(1);

// Main thread only, so no lock.
struct FnGlobals {
  bool running = false;                                    // gFnRunning
  std::shared_ptr<platform::EventTap> eventTap;            // gFnEventTap
  std::shared_ptr<platform::EventTapSource> runLoopSource; // gFnRunLoopSource
  bool isDown = false;                                     // gFnIsDown
  bool otherKeyPressed = false;                            // gFnOtherKeyPressed
  bool suppressGlobeKey = false;                           // gFnSuppressGlobeKey
  std::unique_ptr<PressChannel> tsfn;                      // gFnTsfn

  void clearFlags() { isDown = otherKeyPressed = suppressGlobeKey = false; }
};

FnGlobals& fn() {
  static auto* const globals = new FnGlobals;  // leaked: a tap may be served at exit
  return *globals;
}

// A set fn bit is a press and a clear one is a release. The first press swallows the event and
// forgets any earlier other key; further flag changes while fn is held pass through. A release
// while held passes if another key was seen. Otherwise it arms globe suppression, calls the
// channel and swallows the event. A release with no recorded press passes untouched.
TapVerdict flagsChanged(FnGlobals& g, const platform::Event& event) {
  if ((event.modifierFlags & kSecondaryFnFlag) != 0) {
    if (g.isDown) return TapVerdict::kPass;  // another modifier during the hold
    g.isDown = true;
    g.otherKeyPressed = false;
    return TapVerdict::kSwallow;
  }
  if (!g.isDown) return TapVerdict::kPass;
  g.isDown = false;
  if (g.otherKeyPressed) return TapVerdict::kPass;
  g.suppressGlobeKey = true;
  if (g.tsfn) g.tsfn->call();
  return TapVerdict::kSwallow;
}

}  // namespace

TapVerdict fnEventTapCallback(EventType type, const platform::Event& event) {
  FnGlobals& g = fn();
  switch (type) {
    case EventType::kTapDisabledByTimeout:
    case EventType::kTapDisabledByUserInput:
      // The system turns the tap off after a timeout or user input, so it is switched back on
      // here. Without this, fn taps would stop being seen.
      if (g.eventTap) g.eventTap->enable(true);
      return TapVerdict::kPass;
    case EventType::kFlagsChanged:
      return flagsChanged(g, event);
    case EventType::kSystemDefined:
      // A system-defined event during the hold counts as another key, so the coming release will
      // not call the channel.
      if (g.isDown) g.otherKeyPressed = true;
      return TapVerdict::kPass;
    case EventType::kKeyDown:
    case EventType::kKeyUp:
      // Suppression covers the globe key's down and lasts until its up, which clears it. Other
      // keys while fn is held mark the hold as used.
      if (event.keyCode == kGlobeKeyCode && g.suppressGlobeKey) {
        if (type == EventType::kKeyUp) g.suppressGlobeKey = false;
        return TapVerdict::kSwallow;
      }
      if (g.isDown) g.otherKeyPressed = true;
      return TapVerdict::kPass;
    default:
      return TapVerdict::kPass;
  }
}

bool startFnShortcut(const PressChannelFactory& makeChannel) {
  if (!platform::isMainThread()) return false;
  FnGlobals& g = fn();
  if (g.running) return true;
  // The channel is made before the tap so that a missing channel fails early. If the tap is
  // refused afterwards, the channel is released rather than kept.
  auto channel = makeChannel();
  if (!channel) return false;
  auto tap = platform::EventTap::create(platform::EventTapLocation::kHid, platform::EventTapPlacement::kHeadInsert,
                                        platform::EventTapOptions::kDefault, kFnEventMask, fnEventTapCallback);
  if (!tap) {
    channel->release();
    return false;
  }
  auto source = tap->createRunLoopSource();
  source->addToRunLoop(RunLoop::main(), RunLoopMode::kCommon);
  tap->enable(true);
  g.tsfn = std::move(channel);
  g.eventTap = std::move(tap);
  g.runLoopSource = std::move(source);
  g.running = true;
  // Clears flags left by any earlier run, so a stale hold or suppression cannot affect the first
  // fn tap.
  g.clearFlags();
  return true;
}

void stopFnShortcut() {
  if (!platform::isMainThread()) return;
  FnGlobals& g = fn();
  // Teardown also runs when a tap object remains although running is already false.
  if (!g.running && !g.eventTap) return;
  g.running = false;
  if (g.runLoopSource) g.runLoopSource->removeFromRunLoop(RunLoop::main(), RunLoopMode::kCommon);
  if (g.eventTap) {
    g.eventTap->enable(false);
    g.eventTap->invalidate();
  }
  g.runLoopSource.reset();
  g.eventTap.reset();
  g.clearFlags();
  // The channel is moved out of the globals before release, so nothing left in them can call it
  // afterwards.
  if (auto channel = std::move(g.tsfn)) channel->release();
}

void processFnEvents() {
  if (!platform::isMainThread() || !fn().running) return;
  RunLoop::main().runInModeFor(RunLoopMode::kDefault, kProcessSlice);
}

bool isFnShortcutActive() {
  if (!platform::isMainThread()) return false;
  return fn().eventTap != nullptr && fn().running;
}

}  // namespace korvo::pressport
