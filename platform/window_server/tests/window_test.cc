/*
 * Checks how a Window fits its frame to a screen and how it fades its alpha on a run loop.
 * constrainFrameRect is tested directly and also through orderFront, which applies the constraint
 * of the screen the window's frame falls on. Fades run on the fixture's ManualLoop, whose clock
 * moves only when the test advances it.
 */
#include "platform/window_server/window.h"

#include <gtest/gtest.h>

#include "platform/geometry/testing/geometry_printing.h"
#include "platform/runloop/testing/manual_loop.h"
#include "platform/window_server/testing/window_server_testing.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::resetWindowServer(); }
  ManualLoop manual;
};

TEST_F(WindowTest, TheDefaultConstraintBringsTheTopEdgeIntoTheVisibleFrame) {
  const Screen screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
  Window window({}, 0, BackingStoreType::kBuffered, false);
  const struct {
    Rect proposed;
    Rect constrained;
  } cases[] = {
      {{100, 100, 200, 200}, {100, 100, 200, 200}},
      {{100, 700, 200, 200}, {100, 675, 200, 200}},    // under the menu bar
      {{100, -400, 200, 200}, {100, -200, 200, 200}},  // top edge below the screen
      {{-150, 0, 200, 200}, {-150, 0, 200, 200}},      // sideways it may leave
      {{100, 0, 200, 875}, {100, 0, 200, 875}},
  };
  // Only the vertical position changes. A top edge at 700+200 = 900 is above the visible 875, so
  // the frame moves down to 675. A top edge at -400+200 = -200 is below 0, so it moves up to 0,
  // giving y = -200.
  for (const auto& c : cases) {
    EXPECT_EQ(window.constrainFrameRect(c.proposed, &screen), c.constrained);
  }
  // With no screen, the frame is left as proposed.
  EXPECT_EQ(window.constrainFrameRect({5, 5000, 1, 1}, nullptr), Rect(5, 5000, 1, 1));
}

TEST_F(WindowTest, GoingOnScreenAppliesTheConstraintOfTheWindowsScreen) {
  testing::setScreens({{{0, 0, 1000, 800}, {0, 0, 1000, 780}},
                       {{1000, 0, 800, 600}, {1000, 0, 800, 600}}});
  Window first({100, 700, 100, 100}, 0, BackingStoreType::kBuffered, false);
  auto second = std::make_shared<Window>(Rect(1100, 550, 100, 100), 0, BackingStoreType::kBuffered, false);
  EXPECT_EQ(second->screen()->frame, Rect(1000, 0, 800, 600));
  second->orderFront();
  // Its top edge, 550+100 = 650, is above the second screen's 600, so y becomes 500.
  EXPECT_EQ(second->frame(), Rect(1100, 500, 100, 100));
  Window nowhere({5000, 5000, 10, 10}, 0, BackingStoreType::kBuffered, false);
  EXPECT_FALSE(nowhere.screen().has_value());
  EXPECT_EQ(first.screen()->frame, Rect(0, 0, 1000, 800));
}

TEST_F(WindowTest, AnAlphaFadeShowsEasedValuesAndCompletesOnTheLoop) {
  const TimingFunction stack(0.215f, 0.61f, 0.355f, 1.0f);
  auto window = std::make_shared<Window>(Rect(0, 0, 10, 10), 0, BackingStoreType::kBuffered, false);
  int completions = 0;
  window->animateAlphaValue(0, 0.3, stack, manual.loop, [&] { ++completions; });
  // Nothing changes until the loop advances.
  EXPECT_EQ(window->alphaValue(), 1);
  manual.advance(std::chrono::milliseconds(150));
  // Halfway through the 0.3 s, the eased value at 0.5 has been applied to the drop from 1 to 0.
  EXPECT_NEAR(window->alphaValue(), 1 - stack.valueAt(0.5), 1e-9);
  EXPECT_EQ(completions, 0);
  manual.advance(std::chrono::milliseconds(150));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(window->alphaValue(), 0);
}

TEST_F(WindowTest, SettingAlphaEndsAFadeButItsCompletionStillRuns) {
  auto window = std::make_shared<Window>(Rect(0, 0, 10, 10), 0, BackingStoreType::kBuffered, false);
  int completions = 0;
  window->animateAlphaValue(0, 0.3, TimingFunction::linear(), manual.loop, [&] { ++completions; });
  manual.advance(std::chrono::milliseconds(100));
  window->setAlphaValue(1);
  EXPECT_EQ(window->alphaValue(), 1);
  manual.advance(std::chrono::milliseconds(100));
  // A new fade begun before the first one's time is up is not cut short by it.
  window->animateAlphaValue(0.5, 0.3, TimingFunction::linear(), manual.loop);
  manual.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(completions, 1);
  // The new fade starts from 1 and is 100 of its 300 ms in, so linear timing gives 1 - 0.5 × 1/3.
  EXPECT_NEAR(window->alphaValue(), 1 - 0.5 / 3, 1e-9);
  window.reset();
  manual.advance(std::chrono::milliseconds(300));  // fires with the window gone
}

}  // namespace
}  // namespace korvo::platform
