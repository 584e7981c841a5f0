/*
 * Decides when a both-sides chord completes cleanly. The flags-changed handler tracks each side of
 * the chosen modifier and reports the chord once both are down. Another modifier, a typed key or a
 * mouse press while a side is held cancels it. start registers the three monitors through weak
 * handlers; stop removes them and clears the state. State changes under the lock, and lines are
 * written only after it is released.
 */
#include "apps/desktop/native/peekalShortcutMonitor/modifier_pair_monitor_session.h"

#include <string>
#include <utility>

namespace korvo::chordwatch {
namespace {

const char* word(bool value) { return value ? "true" : "false"; }

}  // namespace

void ModifierPairMonitorSession::debug(std::string_view line) const {
  if (out_.debug) out_.debug(line);
}

EventMonitors::Handler ModifierPairMonitorSession::weakHandler(
    void (ModifierPairMonitorSession::*handle)(const platform::Event&)) {
  // If no shared_ptr owns the session, the weak pointer is empty and the handler never acts.
  return [weak = weak_from_this(), handle](const platform::Event& event) {
    if (const auto session = weak.lock()) ((*session).*handle)(event);
  };
}

bool ModifierPairMonitorSession::start() {
  {
    std::lock_guard guard(lock);
    leftModifierDown = rightModifierDown = chordCancelled = chordLatched = false;
  }
  // Monitors are added without the lock held, and their tokens are stored only once all three
  // calls have answered.
  const auto flags = monitors_.add(kFlagsChangedMask, weakHandler(&ModifierPairMonitorSession::handleFlagsChanged));
  if (!flags) return false;
  const auto keys = monitors_.add(kKeyDownMask, weakHandler(&ModifierPairMonitorSession::handleKeyDown));
  if (!keys) debug("keyDown monitor unavailable; key cancellation disabled");
  const auto mice = monitors_.add(kMouseDownMask, weakHandler(&ModifierPairMonitorSession::handleMouseDown));
  if (!mice) debug("mouseDown monitor unavailable; mouse cancellation disabled");
  std::lock_guard guard(lock);
  flagsChangedMonitor = flags;
  keyDownMonitor = keys;
  mouseDownMonitor = mice;
  return true;
}

void ModifierPairMonitorSession::stop() {
  // Tokens are taken under the lock but removed after it is released, so remove never runs with
  // the lock held.
  std::optional<Token> taken[3];
  {
    std::lock_guard guard(lock);
    taken[0] = std::exchange(flagsChangedMonitor, std::nullopt);
    taken[1] = std::exchange(keyDownMonitor, std::nullopt);
    taken[2] = std::exchange(mouseDownMonitor, std::nullopt);
    leftModifierDown = rightModifierDown = chordCancelled = chordLatched = false;
  }
  for (const auto& token : taken) {
    if (token) monitors_.remove(*token);
  }
}

void ModifierPairMonitorSession::handleFlagsChanged(const platform::Event& event) {
  const ModifierPair& pair = pairOf(key);
  const std::uint64_t flags = event.modifierFlags;
  const bool otherModifier = (flags & pair.otherModifierMask) != 0;
  const bool keyFlag = (flags & pair.keyFlag) != 0;
  bool fires = false;
  bool left;
  bool right;
  {
    std::lock_guard guard(lock);
    // Which step comes next: the both-sides-up check, the latch, or the end.
    enum class Next { kSidesCheck, kLatch, kDone } next;
    // A press or release of either side. A set key flag means a side is still down, so this side
    // toggles. For example, with both held, releasing right keeps the flag set and right becomes
    // false. A clear flag means neither side is down, so both reset.
    if (event.keyCode == pair.leftKeyCode || event.keyCode == pair.rightKeyCode) {
      bool& side = event.keyCode == pair.leftKeyCode ? leftModifierDown : rightModifierDown;
      if (keyFlag) {
        side = !side;
      } else {
        leftModifierDown = rightModifierDown = false;
      }
      next = Next::kSidesCheck;
    } else if (leftModifierDown || rightModifierDown) {
      chordCancelled = true;
      next = Next::kLatch;
    } else {
      chordCancelled = chordLatched = false;
      next = Next::kDone;
    }
    if (next == Next::kSidesCheck) {
      if (!leftModifierDown && !rightModifierDown) {
        chordCancelled = chordLatched = false;
        next = Next::kDone;
      } else {
        // A cancel stays set until both sides are up again, so releasing the other modifier cannot
        // revive the chord.
        if (otherModifier) chordCancelled = true;
        next = Next::kLatch;
      }
    }
    if (next == Next::kLatch) {
      // Fires at most once per latch. Left, then right gives both down and fires. Further changes
      // with both still down do nothing. The latch clears once a side goes up.
      if (!(leftModifierDown && rightModifierDown)) {
        chordLatched = false;
      } else if (!chordLatched) {
        chordLatched = true;
        fires = !chordCancelled;
      }
    }
    left = leftModifierDown;
    right = rightModifierDown;
  }
  if (out_.debug) {
    out_.debug("flagsChanged key=" + std::string(pair.rawValue) + " keyCode=" + std::to_string(event.keyCode) +
               " left=" + word(left) + " right=" + word(right) + " otherModifier=" + word(otherModifier));
  }
  // Written after the lock is released, because output may end the process.
  if (fires) {
    out_.output("down");
    out_.output("up");
  }
}

void ModifierPairMonitorSession::cancelIfHeld() {
  std::lock_guard guard(lock);
  if (leftModifierDown || rightModifierDown) chordCancelled = true;
}

// The key code of a typed key never reaches the log: it would tell what the
// user types.
void ModifierPairMonitorSession::handleKeyDown(const platform::Event&) {
  debug("keyDown keyCode=redacted");
  cancelIfHeld();
}

void ModifierPairMonitorSession::handleMouseDown(const platform::Event& event) {
  if (out_.debug) out_.debug("mouseDown type=" + std::to_string(static_cast<std::uint32_t>(event.type)));
  cancelIfHeld();
}

}  // namespace korvo::chordwatch
