// One run's chord watch: global monitors for flags-changed, key-down and
// mouse-down events, and the small state that decides when a both-sides chord
// completes cleanly. The handlers run on the main thread, where the monitors
// deliver; start and stop on it too. The lock guards the state, and lines are
// written after leaving it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "apps/desktop/native/peekalShortcutMonitor/modifier_pair_key.h"
#include "platform/window_server/event.h"

namespace korvo::chordwatch {

inline constexpr std::uint64_t kFlagsChangedMask = 0x1000;
inline constexpr std::uint64_t kKeyDownMask = 0x400;
inline constexpr std::uint64_t kMouseDownMask = 0x200000A;  // left, right and other buttons

// The system's global monitors, as the session uses them.
class EventMonitors {
 public:
  using Token = std::uint64_t;
  using Handler = std::function<void(const platform::Event& event)>;
  virtual ~EventMonitors() = default;
  // Nothing when the system refuses the monitor.
  virtual std::optional<Token> add(std::uint64_t mask, Handler handler) = 0;
  virtual void remove(Token token) = 0;
};

// Where lines go: `output` for "down" and "up" (it ends the process when the
// reader is gone), `debug` for debug lines, unset when they are off.
struct SessionOutput {
  std::function<void(std::string_view line)> output;
  std::function<void(std::string_view line)> debug;
};

class ModifierPairMonitorSession : public std::enable_shared_from_this<ModifierPairMonitorSession> {
 public:
  ModifierPairMonitorSession(ModifierPairKey chord, EventMonitors& monitors, SessionOutput out)
      : key(chord), monitors_(monitors), out_(std::move(out)) {}

  // False when the flags-changed monitor is refused; the other two may be
  // missing, which only a debug line tells.
  bool start();
  // Removes the monitors (flags-changed, key-down, mouse-down) and forgets the state.
  void stop();

  void handleFlagsChanged(const platform::Event& event);
  void handleKeyDown(const platform::Event& event);
  void handleMouseDown(const platform::Event& event);

  const ModifierPairKey key;

 private:
  using Token = EventMonitors::Token;

  void debug(std::string_view line) const;
  // Sets chordCancelled when a side of the pair is down.
  void cancelIfHeld();
  // A handler that holds the session weakly and does nothing once it is gone.
  EventMonitors::Handler weakHandler(void (ModifierPairMonitorSession::*handle)(const platform::Event&));

  EventMonitors& monitors_;
  const SessionOutput out_;

  std::mutex lock;
  std::optional<Token> flagsChangedMonitor;
  std::optional<Token> keyDownMonitor;
  std::optional<Token> mouseDownMonitor;
  bool leftModifierDown = false;
  bool rightModifierDown = false;
  bool chordCancelled = false;
  bool chordLatched = false;
};

}  // namespace korvo::chordwatch
