// The panel as it is made, its frame constraint, and its content view.
#include <gtest/gtest.h>

#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/window_server/application.h"
#include "platform/window_server/window_server.h"

namespace korvo::pipdeck::testing {
namespace {

using platform::Color;
namespace style = platform::window_style;

// PanelTest adds nothing to HostFixture, so each test works with the fixture's host and owner
// window and with its helpers such as addCard, layOut and advance.
class PanelTest : public HostFixture {};

// A second ensurePanel call must return the same pointer, so every setting checked below comes
// from the one and only time the panel is made.
TEST_F(PanelTest, IsMadeOnceWithTheSettingsThatKeepItOutOfTheWay) {
  host->ensurePanel();
  const auto panel = host->panel;
  ASSERT_NE(panel, nullptr);
  host->ensurePanel();
  EXPECT_EQ(host->panel, panel);

  // The panel starts at 240 by 167 at the origin before any layout, and its content view below is
  // given the same rect.
  EXPECT_EQ(panel->frame(), Rect(0, 0, 240, 167));
  EXPECT_EQ(panel->styleMask(), style::kNonactivatingPanel);
  EXPECT_EQ(panel->backingType(), platform::BackingStoreType::kBuffered);
  EXPECT_GT(panel->windowNumber(), 0);  // not deferred
  EXPECT_EQ(panel->level(), 0);
  EXPECT_EQ(panel->title(), "KorvoPipdeck.captureExcluded.v1");
  EXPECT_FALSE(panel->isOpaque());
  EXPECT_EQ(panel->backgroundColor(), Color::clear());
  EXPECT_FALSE(panel->hasShadow());
  EXPECT_TRUE(panel->acceptsMouseMovedEvents());
  EXPECT_FALSE(panel->hidesOnDeactivate());
  EXPECT_FALSE(panel->isMovableByWindowBackground());
  EXPECT_FALSE(panel->isMovable());
  EXPECT_EQ(panel->collectionBehavior(), platform::collection_behavior::kFullScreenAuxiliary);
  // The flag starts false, so a new panel follows the platform's frame constraint until a caller
  // opts out, as AnUnconstrainedPanelKeepsFramesOffScreen does.
  EXPECT_FALSE(panel->allowsUnconstrainedFrame);
  EXPECT_FALSE(panel->isVisible());  // made, not shown

  const auto view = host->contentView;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(panel->contentView(), view);
  EXPECT_EQ(view->frame(), Rect(0, 0, 240, 167));
  // pipHost is a weak reference, so lock() gives back the host only while the fixture still holds
  // it.
  EXPECT_EQ(view->pipHost.lock(), host);
  ASSERT_TRUE(view->wantsLayer());
  EXPECT_EQ(view->layer()->backgroundColor(), Color::clear());
  EXPECT_EQ(view->layer()->cornerRadius(), 0);
  EXPECT_FALSE(view->layer()->masksToBounds());
  // The check passes a null event and still expects true, so a first click on the inactive panel
  // reaches the view.
  EXPECT_TRUE(view->acceptsFirstMouse(nullptr));
}

TEST_F(PanelTest, OnScreenItIsATransparentChildThatDoesNotActivateTheApplication) {
  // One card on session S, laid out in a 1200 by 800 viewport, is what attaches the panel to the
  // owner as its only child window.
  addCard("a", "S", {200, 120});
  layOut("S", {0, 0, 1200, 800});
  const auto children = owner->childWindows();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->title(), "KorvoPipdeck.captureExcluded.v1");
  EXPECT_FALSE(children[0]->isOpaque());
  EXPECT_FALSE(children[0]->hasShadow());
  // orderedWindows runs front to back, so the panel at index 0 with the owner at index 1 shows the
  // panel sits directly above its parent.
  const auto windows = platform::WindowServer::shared().orderedWindows();
  ASSERT_GE(windows.size(), 2u);
  EXPECT_EQ(windows[0], host->panel);  // directly above its parent
  EXPECT_EQ(windows[1], owner);

  auto& application = platform::Application::shared();
  // The application is deactivated first, so the check shows the mouse-down itself does not
  // activate it; if the application started out active, the check would prove nothing.
  application.deactivate();
  application.noteMouseDown(*host->panel);
  EXPECT_FALSE(application.isActive());
}

TEST_F(PanelTest, AnUnconstrainedPanelKeepsFramesOffScreen) {
  host->ensurePanel();
  const platform::Screen screen = platform::screens().front();
  const Rect partlyOff{1300, 800, 240, 167};
  // The qualified call skips the panel's override and gives the platform's own result, which
  // serves as the reference for both checks below.
  const Rect constrained = host->panel->platform::Panel::constrainFrameRect(partlyOff, &screen);
  ASSERT_NE(constrained, partlyOff);  // the platform's rule moves it
  EXPECT_EQ(host->panel->constrainFrameRect(partlyOff, &screen), constrained);
  host->panel->allowsUnconstrainedFrame = true;
  EXPECT_EQ(host->panel->constrainFrameRect(partlyOff, &screen), partlyOff);
  // The frame still holds after orderFront, so bringing the panel to the front does not apply the
  // constraint again.
  host->panel->setFrame(partlyOff, false);
  host->panel->orderFront();
  EXPECT_EQ(host->panel->frame(), partlyOff);
}

TEST_F(PanelTest, TheContentViewMakesItsHoverChromeOnce) {
  host->ensurePanel();
  const auto view = host->contentView;
  ASSERT_NE(view->hoverOverlayLayer, nullptr);
  ASSERT_NE(view->closeButton, nullptr);
  ASSERT_NE(view->moreButton, nullptr);
  // The two subviews are the close and more buttons, while the overlay is a layer and not a
  // subview.
  EXPECT_EQ(view->subviews().size(), 2u);
  EXPECT_TRUE(view->closeButton->isHidden());
  EXPECT_TRUE(view->moreButton->isHidden());
  const auto overlay = view->hoverOverlayLayer;
  // Moving to another window does not make a second set.
  auto other = std::make_shared<platform::Window>(Rect(0, 0, 10, 10), 0, platform::BackingStoreType::kBuffered, false);
  // Putting the view into a new window must not build its chrome again: the overlay pointer and
  // the subview count both stay the same.
  other->setContentView(view);
  EXPECT_EQ(view->hoverOverlayLayer, overlay);
  EXPECT_EQ(view->subviews().size(), 2u);
}

}  // namespace
}  // namespace korvo::pipdeck::testing
