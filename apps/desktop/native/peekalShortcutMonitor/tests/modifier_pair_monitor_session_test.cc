// The chord state played key by key on a simulated keyboard, for each of the
// four pairs: when "down" and "up" are written, what cancels a chord, the
// debug lines (with typed keys' codes kept out), and the monitors' start and
// stop.
#include "apps/desktop/native/peekalShortcutMonitor/modifier_pair_monitor_session.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window_server/testing/simulated_keyboard.h"

namespace korvo::chordwatch {
namespace {

using platform::Event;
using platform::EventType;
using platform::eventMaskOf;
using platform::testing::Key;
using platform::testing::SimulatedKeyboard;

// Monitors a test installs and feeds by hand; it refuses masks it is told to.
class FakeMonitors final : public EventMonitors {
 public:
  // The request is logged before the refusal check, so a refused mask still shows up in
  // `requests`. A mask sharing any bit with `refused` gets no token. Accepted monitors get tokens
  // 1, 2, 3 and so on, never reused.
  std::optional<Token> add(std::uint64_t mask, Handler handler) override {
    requests.push_back("add " + std::to_string(mask));
    if ((mask & refused) != 0) return std::nullopt;
    handlers[next] = {mask, std::move(handler)};
    return next++;
  }
  void remove(Token token) override {
    // `at` throws std::out_of_range for a token that was never added or was already removed. The
    // log records the monitor's mask, not its token, so tests can compare removals with the adds.
    requests.push_back("remove " + std::to_string(handlers.at(token).first));
    handlers.erase(token);
  }
  void deliver(const Event& event) {
    // The loop walks a copy of the map, so a handler that adds or removes monitors while it runs
    // does not disturb the iteration. Monitors are visited in token order.
    for (const auto& [token, monitor] : std::map(handlers)) {
      // An event reaches each monitor whose mask shares a bit with its type's mask. Events of
      // other types are dropped silently.
      if ((monitor.first & eventMaskOf(event.type)) != 0) monitor.second(event);
    }
  }

  // Bits that make `add` fail. Tests set it before `start` to simulate a monitor the system will
  // not install.
  std::uint64_t refused = 0;
  std::vector<std::string> requests;
  std::map<Token, std::pair<std::uint64_t, Handler>> handlers;
  Token next = 1;
};

struct Played {
  std::vector<std::string> output;
  std::vector<std::string> debug;
};

// The keys that play each pair's left and right side, and another modifier.
struct PairKeys {
  ModifierPairKey key;
  Key left;
  Key right;
  Key other;
};

// Each row's "other" key belongs to a different pair, so pressing it is always a foreign modifier
// for that row.
constexpr PairKeys kPairs[] = {
    {ModifierPairKey::bothCommand, Key::kCommandLeft, Key::kCommandRight, Key::kShiftLeft},
    {ModifierPairKey::bothOption, Key::kOptionLeft, Key::kOptionRight, Key::kControlRight},
    {ModifierPairKey::bothShift, Key::kShiftLeft, Key::kShiftRight, Key::kOptionLeft},
    {ModifierPairKey::bothControl, Key::kControlLeft, Key::kControlRight, Key::kCommandRight},
};

class SessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<ModifierPairMonitorSession> makeSession(ModifierPairKey key, bool debugOn = false) {
    // The debug sink stays null unless `debugOn` is set. Tests without it can only observe the
    // output lines.
    SessionOutput out{[this](std::string_view line) { played.output.emplace_back(line); }, nullptr};
    if (debugOn) out.debug = [this](std::string_view line) { played.debug.emplace_back(line); };
    // The session is returned through a shared_ptr. The last test drops it while its handlers are
    // still installed in `monitors`.
    return std::make_shared<ModifierPairMonitorSession>(key, monitors, std::move(out));
  }

  // Plays one step: "L+", "L-", "R+", "R-", "O+", "O-" (the other modifier),
  // "A+", "A-", "fn+", "fn-", "caps", "click", "rightClick", "otherClick".
  void play(const PairKeys& keys, const std::string& step) {
    const std::map<std::string, Key> named = {{"L", keys.left},   {"R", keys.right},     {"O", keys.other},
                                              {"A", Key::kA},     {"fn", Key::kFunction}, {"caps", Key::kCapsLock}};
    // Each click name maps to its mouse-down event type. The simulated keyboard builds the event,
    // and it is delivered like any other.
    if (step == "click" || step == "rightClick" || step == "otherClick") {
      monitors.deliver(keyboard.click(step == "click"        ? EventType::kLeftMouseDown
                                      : step == "rightClick" ? EventType::kRightMouseDown
                                                             : EventType::kOtherMouseDown));
      return;
    }
    // "caps" has no +/- suffix, so it is handled before the suffix is cut off. Each call is one
    // press of the lock key.
    if (step == "caps") {
      monitors.deliver(keyboard.press(Key::kCapsLock));
      return;
    }
    // The last character is the +/- sign, and the rest is looked up by name. An unknown name
    // throws from `at`, failing the test.
    const Key key = named.at(step.substr(0, step.size() - 1));
    if (step.back() == '+') {
      monitors.deliver(keyboard.press(key));
    } else if (auto event = keyboard.release(key)) {
      monitors.deliver(*event);
    }
  }

  FakeMonitors monitors;
  SimulatedKeyboard keyboard;
  Played played;
};

// The sequences cover each case. A typed key, a click, fn or the other modifier pressed while one
// side is held cancels the chord until both sides are up again. Caps lock does not cancel.
// Re-pressing either side while the other is still held fires again. Events before the chord
// began, such as "A+ click", change nothing.
TEST_F(SessionTest, KeySequencesForEachPair) {
  // "!" marks the steps at which "down" and "up" must be written.
  const char* const sequences[] = {
      "L+ R+! R- L-",
      "R+ L+! L- R-",
      "L+ R+! R- R+! R- R+! R- L-",
      "L+ R+! L- L+! L- R-",
      "L+ A+ A- R+ R- L- L+ R+! R- L-",
      "O+ L+ R+ R- L- O- L+ R+! R- L-",
      "L+ O+ O- R+ R- L-",
      "L+ R+! O+ O- R- R+ R- L-",
      "caps L+ R+! R- L- caps",
      "L+ click R+ R- L- L+ rightClick R+ R- L- L+ otherClick R+ R- L- L+ R+!",
      "L+ fn+ fn- R+ R- L-",
      "L+ R+! A+ A- L- L+ R- R+ R- L- L+ R+! R- L-",
      "A+ click L+ R+! R- L-",
  };
  for (const PairKeys& keys : kPairs) {
    for (const char* sequence : sequences) {
      SCOPED_TRACE(std::string(rawValue(keys.key)) + ": " + sequence);
      // The monitors, keyboard and output are rebuilt for every sequence, so no held key or
      // handler carries over from the one before.
      monitors = FakeMonitors();
      keyboard = SimulatedKeyboard();
      played = Played();
      const auto session = makeSession(keys.key);
      ASSERT_TRUE(session->start());
      std::istringstream steps(sequence);
      std::string step;
      int index = 0;
      while (steps >> step) {
        // The "!" is stripped before the step is played. It only says that this step must write
        // output.
        const bool fires = step.back() == '!';
        if (fires) step.pop_back();
        const std::size_t before = played.output.size();
        play(keys, step);
        // Only the lines written by this one step are compared. "down" and "up" must both appear
        // at the press that completes the chord, and nothing may appear at any other step.
        const std::vector<std::string> written(played.output.begin() + static_cast<long>(before), played.output.end());
        const std::vector<std::string> expected = fires ? std::vector<std::string>{"down", "up"}
                                                        : std::vector<std::string>{};
        EXPECT_EQ(written, expected) << "step " << index << " (" << step << ")";
        ++index;
      }
    }
  }
}

TEST_F(SessionTest, ASideHeldSinceBeforeTheStartMakesItsReleaseLookLikeAPress) {
  // Started while left Command was held: its release still carries the
  // Command flag of the right side, so it toggles left to down, as the state
  // only ever toggles on a pair key with the flag.
  keyboard.press(Key::kCommandLeft);
  const auto session = makeSession(ModifierPairKey::bothCommand);
  ASSERT_TRUE(session->start());
  monitors.deliver(keyboard.press(Key::kCommandRight));
  // The release must produce an event; dereferencing assumes the simulated keyboard reports one
  // for a key it saw pressed.
  monitors.deliver(*keyboard.release(Key::kCommandLeft));
  EXPECT_EQ(played.output, (std::vector<std::string>{"down", "up"}));
}

// "A+" while left Command is held cancels the chord, so the later right press writes no output.
// Typed keys, including the final Space, are logged only as "redacted". Pressing the other
// modifier (keyCode 56) sets otherModifier=true until it is released.
TEST_F(SessionTest, DebugLinesTellTheStateButNeverWhichKeyWasTyped) {
  const auto session = makeSession(ModifierPairKey::bothCommand, true);
  ASSERT_TRUE(session->start());
  const PairKeys& keys = kPairs[0];
  for (const char* step : {"L+", "A+", "click", "rightClick", "otherClick", "O+", "O-", "R+", "R-", "L-"}) {
    play(keys, step);
  }
  monitors.deliver(keyboard.press(Key::kSpace));
  EXPECT_EQ(played.debug, (std::vector<std::string>{
                              "flagsChanged key=CommandBothSides keyCode=55 left=true right=false otherModifier=false",
                              "keyDown keyCode=redacted",
                              "mouseDown type=1",
                              "mouseDown type=3",
                              "mouseDown type=25",
                              "flagsChanged key=CommandBothSides keyCode=56 left=true right=false otherModifier=true",
                              "flagsChanged key=CommandBothSides keyCode=56 left=true right=false otherModifier=false",
                              "flagsChanged key=CommandBothSides keyCode=54 left=true right=true otherModifier=false",
                              "flagsChanged key=CommandBothSides keyCode=54 left=true right=false otherModifier=false",
                              "flagsChanged key=CommandBothSides keyCode=55 left=false right=false otherModifier=false",
                              "keyDown keyCode=redacted",
                          }));
  EXPECT_TRUE(played.output.empty()) << "the chord was cancelled";
}

// Refusing the flags monitor makes `start` fail right after the first request, with no further
// requests or debug lines. Refusing the key or mouse monitor still requests all three. The session
// starts anyway and notes in the debug output which cancellation is lost.
TEST_F(SessionTest, StartAsksForThreeMonitorsAndGoesOnWithoutTheCancellingOnes) {
  const struct {
    std::uint64_t refused;
    bool started;
    std::vector<std::string> requests;
    std::vector<std::string> debug;
  } cases[] = {
      {0, true, {"add 4096", "add 1024", "add 33554442"}, {}},
      {kFlagsChangedMask, false, {"add 4096"}, {}},
      {kKeyDownMask, true, {"add 4096", "add 1024", "add 33554442"},
       {"keyDown monitor unavailable; key cancellation disabled"}},
      {eventMaskOf(EventType::kOtherMouseDown), true, {"add 4096", "add 1024", "add 33554442"},
       {"mouseDown monitor unavailable; mouse cancellation disabled"}},
  };
  for (const auto& c : cases) {
    monitors = FakeMonitors();
    monitors.refused = c.refused;
    played = Played();
    const auto session = makeSession(ModifierPairKey::bothCommand, true);
    EXPECT_EQ(session->start(), c.started);
    EXPECT_EQ(monitors.requests, c.requests);
    EXPECT_EQ(played.debug, c.debug);
  }
}

TEST_F(SessionTest, WithoutTheKeyDownMonitorATypedKeyNoLongerCancels) {
  // With no keyDown monitor, "A+" never reaches the session. Holding left Command and then
  // pressing right Command fires as though nothing had been typed.
  monitors.refused = kKeyDownMask;
  const auto session = makeSession(ModifierPairKey::bothCommand);
  ASSERT_TRUE(session->start());
  for (const char* step : {"L+", "A+", "R+"}) play(kPairs[0], step);
  EXPECT_EQ(played.output, (std::vector<std::string>{"down", "up"}));
}

TEST_F(SessionTest, StopRemovesTheMonitorsInOrderAndForgetsTheState) {
  const auto session = makeSession(ModifierPairKey::bothCommand);
  ASSERT_TRUE(session->start());
  play(kPairs[0], "L+");
  // Stop removes the monitors in the same order they were added, each logged with its mask.
  session->stop();
  EXPECT_EQ(monitors.requests, (std::vector<std::string>{"add 4096", "add 1024", "add 33554442", "remove 4096",
                                                         "remove 1024", "remove 33554442"}));
  // A second stop finds no tokens left and issues no requests.
  session->stop();
  EXPECT_EQ(monitors.requests.size(), 6u) << "a second stop has nothing to remove";
}

TEST_F(SessionTest, AHandlerOutlivingItsSessionDoesNothing) {
  auto session = makeSession(ModifierPairKey::bothCommand);
  ASSERT_TRUE(session->start());
  // The handlers stay installed in `monitors` after the session is dropped. The pair of presses
  // below is still delivered to them, yet nothing is written.
  session.reset();
  for (const char* step : {"L+", "R+"}) play(kPairs[0], step);
  EXPECT_TRUE(played.output.empty());
}

}  // namespace
}  // namespace korvo::chordwatch
