/*
 * Checks how the shared window server stacks windows: by level first, then by how recently each
 * was ordered. Child windows are kept above their parent and follow it through ordering out,
 * miniaturizing and moving. Windows are numbered at construction, or at first showing when
 * deferred, and the Application test checks which clicks activate it. onScreen lists the stack
 * front to back, and TearDown empties the server so each test starts with no windows on screen.
 */
#include <gtest/gtest.h>

#include "platform/geometry/testing/geometry_printing.h"
#include "platform/window_server/application.h"
#include "platform/window_server/panel.h"
#include "platform/window_server/testing/window_server_testing.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {
namespace {

using Windows = std::vector<std::shared_ptr<Window>>;

class WindowOrderTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::resetWindowServer(); }

  // Builds titled, buffered windows; defer postpones the window number until the window is first
  // shown.
  static std::shared_ptr<Window> make(Rect frame = {100, 100, 400, 300}, bool defer = false) {
    return std::make_shared<Window>(frame, window_style::kTitled, BackingStoreType::kBuffered, defer);
  }
  static Windows onScreen() { return WindowServer::shared().orderedWindows(); }
};

TEST_F(WindowOrderTest, OrdersByLevelThenRecency) {
  auto a = make(), b = make(), floating = make();
  floating->setLevel(3);
  floating->orderFront();
  a->orderFront();
  b->orderFront();
  // floating was ordered front first, but its level 3 keeps it above b and a.
  EXPECT_EQ(onScreen(), (Windows{floating, b, a}));
  // Relative ordering takes the other window's number; kAbove puts a directly over b.
  a->orderWindow(WindowOrderingMode::kAbove, b->windowNumber());
  EXPECT_EQ(onScreen(), (Windows{floating, a, b}));
  a->orderWindow(WindowOrderingMode::kBelow, b->windowNumber());
  EXPECT_EQ(onScreen(), (Windows{floating, b, a}));
  b->orderOut();
  EXPECT_EQ(onScreen(), (Windows{floating, a}));
  EXPECT_FALSE(b->isVisible());
}

TEST_F(WindowOrderTest, AChildStaysAboveItsParentAndGoesAndComesWithIt) {
  auto parent = make(), other = make(), child = make({150, 150, 50, 50});
  parent->orderFront();
  other->orderFront();
  parent->addChildWindow(child, WindowOrderingMode::kAbove);
  // The child goes directly above its parent and stays under other, which is still in front.
  EXPECT_EQ(onScreen(), (Windows{other, child, parent}));
  EXPECT_EQ(child->parentWindow(), parent.get());

  parent->orderFront();
  // Ordering the parent front brings the child with it.
  EXPECT_EQ(onScreen(), (Windows{child, parent, other}));
  parent->orderOut();
  EXPECT_EQ(onScreen(), (Windows{other}));
  parent->orderFront();
  EXPECT_EQ(onScreen(), (Windows{child, parent, other}));

  // Ordered out on its own, a child stays out when the parent returns.
  child->orderOut();
  parent->orderOut();
  parent->orderFront();
  EXPECT_EQ(onScreen(), (Windows{parent, other}));
}

TEST_F(WindowOrderTest, AChildAddedToAWindowOffScreenWaitsForIt) {
  auto parent = make(), child = make();
  parent->addChildWindow(child, WindowOrderingMode::kAbove);
  EXPECT_TRUE(onScreen().empty());
  // Neither window was shown until now; ordering the parent front brings the child along.
  parent->orderFront();
  EXPECT_EQ(onScreen(), (Windows{child, parent}));
}

TEST_F(WindowOrderTest, MiniaturizingTakesTheFamilyOffScreen) {
  auto parent = make(), child = make();
  parent->orderFront();
  parent->addChildWindow(child, WindowOrderingMode::kAbove);
  parent->miniaturize();
  EXPECT_TRUE(parent->isMiniaturized());
  EXPECT_TRUE(onScreen().empty());
  parent->orderFront();  // a miniaturized window stays in the Dock
  EXPECT_TRUE(onScreen().empty());
  parent->deminiaturize();
  // Deminiaturizing restores the child as well, above the parent.
  EXPECT_EQ(onScreen(), (Windows{child, parent}));
}

TEST_F(WindowOrderTest, RemovingAChildLeavesItWhereItIs) {
  auto parent = make(), child = make({0, 0, 10, 10});
  parent->orderFront();
  parent->addChildWindow(child, WindowOrderingMode::kAbove);
  parent->removeChildWindow(*child);
  EXPECT_TRUE(parent->childWindows().empty());
  EXPECT_EQ(child->parentWindow(), nullptr);
  // Once removed, the child neither moves with the parent nor leaves the screen with it.
  parent->setFrame({200, 100, 400, 300}, false);
  EXPECT_EQ(child->frame(), Rect(0, 0, 10, 10));
  parent->orderOut();
  EXPECT_EQ(onScreen(), (Windows{child}));
}

TEST_F(WindowOrderTest, ChildrenMoveWithTheirParent) {
  auto parent = make(), child = make({150, 150, 50, 50});
  parent->addChildWindow(child, WindowOrderingMode::kAbove);
  parent->setFrame({130, 90, 400, 300}, true);
  // The parent's origin moved by (30,-10), from (100,100) to (130,90), so the child went from
  // (150,150) to (180,140), though neither is on screen.
  EXPECT_EQ(child->frame(), Rect(180, 140, 50, 50));
}

TEST_F(WindowOrderTest, DeferredWindowsAreNumberedWhenFirstShown) {
  auto deferred = make({}, true), eager = make();
  EXPECT_EQ(deferred->windowNumber(), 0);
  EXPECT_GT(eager->windowNumber(), 0);
  deferred->orderFront();
  // The number given at first showing is larger than the one eager got at construction.
  EXPECT_GT(deferred->windowNumber(), eager->windowNumber());
  // A testing hook overrides the number.
  testing::setWindowNumber(*eager, -1);
  EXPECT_EQ(eager->windowNumber(), -1);
}

TEST_F(WindowOrderTest, ClickingANonActivatingPanelLeavesTheApplicationInactive) {
  auto& application = Application::shared();
  Panel panel({0, 0, 10, 10}, window_style::kNonactivatingPanel, BackingStoreType::kBuffered, false);
  const auto before = application.activationCount();
  application.noteMouseDown(panel);
  EXPECT_FALSE(application.isActive());
  EXPECT_EQ(application.activationCount(), before);
  // A temporary ordinary window, destroyed at the end of the statement, activates the application
  // and counts once.
  application.noteMouseDown(*make());
  EXPECT_TRUE(application.isActive());
  EXPECT_EQ(application.activationCount(), before + 1);
}

TEST_F(WindowOrderTest, TheWindowAtAPointIsTheFrontMostThatTakesTheMouse) {
  auto back = make({0, 0, 100, 100}), front = make({50, 50, 100, 100});
  back->orderFront();
  front->orderFront();
  auto& server = WindowServer::shared();
  EXPECT_EQ(server.windowAtPoint({60, 60}), front);
  EXPECT_EQ(server.windowAtPoint({10, 10}), back);
  front->setIgnoresMouseEvents(true);
  // The front window ignores the mouse, so the point falls through to back.
  EXPECT_EQ(server.windowAtPoint({60, 60}), back);
  EXPECT_EQ(server.windowAtPoint({500, 500}), nullptr);
}

}  // namespace
}  // namespace korvo::platform
