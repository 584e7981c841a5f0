/*
 * Exercises View through the shared window server: coordinate conversion across superviews and
 * windows, handle lookup, layer mirroring, the window-move and layout hooks, cursor rectangles and
 * tracking areas. Each test builds its own views and windows and links them with addSubview or
 * setContentView. The subclasses below record or add to what the base hooks do. TearDown resets
 * the shared server so windows ordered in one test never reach the next.
 */
#include "platform/window_server/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/geometry/testing/geometry_printing.h"
#include "platform/window_server/testing/window_server_testing.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {
namespace {

class ViewTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::resetWindowServer(); }
};

// Gives the handle's bytes in machine order, cut short or zero-padded to size. A buffer of at
// least 8 bytes is built first so the memcpy fits even when size is smaller.
std::vector<std::uint8_t> handleBytes(std::uint64_t handle, std::size_t size = 8) {
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(size, 8));
  std::memcpy(bytes.data(), &handle, sizeof handle);
  bytes.resize(size);
  return bytes;
}

TEST_F(ViewTest, ConvertsThroughItsSuperviewsToTheWindowAndTheScreen) {
  auto window = std::make_shared<Window>(Rect(100, 200, 800, 600), window_style::kTitled,
                                         BackingStoreType::kBuffered, false);
  auto outer = std::make_shared<View>(Rect(10, 20, 300, 300));
  auto inner = std::make_shared<View>(Rect(5, 6, 50, 50));
  window->contentView()->addSubview(outer);
  outer->addSubview(inner);

  // Each origin up the chain is added: (1,2) + (5,6) + (10,20) + the content view's (0,0) gives
  // (16,28).
  EXPECT_EQ(inner->convertPointToWindow({1, 2}), (Point{16, 28}));
  EXPECT_EQ(inner->convertPointFromWindow({16, 28}), (Point{1, 2}));
  EXPECT_EQ(inner->convertRectToWindow({0, 0, 50, 50}), Rect(15, 26, 50, 50));
  // The window's origin (100,200) is added on top, so (15,26) becomes (115,226).
  EXPECT_EQ(window->convertRectToScreen(inner->convertRectToWindow({0, 0, 50, 50})),
            Rect(115, 226, 50, 50));
  EXPECT_EQ(window->convertPointFromScreen({115, 226}), (Point{15, 26}));
}

TEST_F(ViewTest, ANativeHandleFindsOnlyALiveView) {
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  const std::uint64_t handle = view->nativeHandle();
  EXPECT_EQ(View::fromNativeHandle(handleBytes(handle)), view);
  // Electron's buffer may be longer; only its first 8 bytes count.
  EXPECT_EQ(View::fromNativeHandle(handleBytes(handle, 16)), view);
  // Seven bytes are too few to hold a handle, so the lookup fails before any table search.
  EXPECT_EQ(View::fromNativeHandle(handleBytes(handle, 7)), nullptr);
  EXPECT_EQ(View::fromNativeHandle(handleBytes(handle + 8)), nullptr);
  EXPECT_EQ(View::fromNativeHandle(handleBytes(0)), nullptr);
  view.reset();
  // The destructor took the view out of the live table, so its old handle finds nothing.
  EXPECT_EQ(View::fromNativeHandle(handleBytes(handle)), nullptr);
}

TEST_F(ViewTest, ALayerBackedViewsLayerFollowsItsFrameInsideItsSuperviewsLayer) {
  auto parent = std::make_shared<View>(Rect(0, 0, 240, 167));
  parent->setWantsLayer(true);
  auto child = std::make_shared<View>(Rect(16, 20, 28, 28));
  child->setWantsLayer(true);
  // Both views already have layers, so adding the child also puts its layer in the parent's.
  parent->addSubview(child);
  ASSERT_EQ(parent->layer()->sublayers().size(), 1u);
  EXPECT_EQ(parent->layer()->sublayers()[0], child->layer());
  EXPECT_EQ(child->layer()->frame(), Rect(16, 20, 28, 28));
  child->setFrame({52, 20, 28, 28});
  EXPECT_EQ(child->layer()->frame(), Rect(52, 20, 28, 28));
  child->setHidden(true);
  EXPECT_TRUE(child->layer()->isHidden());
  child->removeFromSuperview();
  EXPECT_TRUE(parent->layer()->sublayers().empty());
  EXPECT_EQ(child->superview(), nullptr);
}

// Records window() at each move hook and counts layout calls.
class WindowWatcher : public View {
 public:
  using View::View;
  std::vector<Window*> moves;
  int layouts = 0;
  void viewDidMoveToWindow() override { moves.push_back(window()); }
  void layout() override { ++layouts; }
};

TEST_F(ViewTest, ViewsHearWhenTheyMoveIntoAndOutOfAWindow) {
  auto window = std::make_shared<Window>(Rect(0, 0, 100, 100), 0, BackingStoreType::kBuffered, false);
  auto content = std::make_shared<WindowWatcher>(Rect());
  auto sub = std::make_shared<WindowWatcher>(Rect(1, 1, 5, 5));
  content->addSubview(sub);
  window->setContentView(content);
  EXPECT_EQ(content->frame(), Rect(0, 0, 100, 100));
  // Moving the content view into the window also moved its subview there.
  EXPECT_EQ(content->moves, std::vector<Window*>{window.get()});
  EXPECT_EQ(sub->moves, std::vector<Window*>{window.get()});

  window->setFrame({0, 0, 120, 100}, false);
  EXPECT_EQ(content->layouts, 0);
  // Of the two calls, only the one passing true lays the content view out.
  window->setFrame({0, 0, 120, 100}, true);
  EXPECT_EQ(content->layouts, 1);

  sub->removeFromSuperview();
  EXPECT_EQ(sub->moves, (std::vector<Window*>{window.get(), nullptr}));
  window.reset();
  // After reset, window.get() is null, so the first recorded pointer stands for the destroyed
  // window. Destroying it moved the content view to no window.
  EXPECT_EQ(content->moves, (std::vector<Window*>{content->moves[0], nullptr}));
}

class HandCursorView : public View {
 public:
  using View::View;
  void resetCursorRects() override {
    // The base call discards the earlier rectangles, so two resets in a row leave one.
    View::resetCursorRects();
    addCursorRect({10, 10, 20, 20}, Cursor::kPointingHand);
  }
};

TEST_F(ViewTest, CursorRectanglesAreReplacedOnResetAndShownByTheFrontWindow) {
  auto window = std::make_shared<Window>(Rect(100, 100, 200, 200), 0, BackingStoreType::kBuffered, false);
  auto view = std::make_shared<HandCursorView>(Rect());
  window->setContentView(view);
  view->resetCursorRects();
  view->resetCursorRects();
  EXPECT_EQ(view->cursorRects().size(), 1u);
  window->orderFront();
  auto& server = WindowServer::shared();
  EXPECT_EQ(server.cursorAtPoint({110, 110}), Cursor::kPointingHand);
  // (130,130) is (30,30) in the content view, the far corner of the rectangle that spans 10 to 30.
  EXPECT_EQ(server.cursorAtPoint({130, 130}), Cursor::kArrow);  // upper edge is outside
  window->setIgnoresMouseEvents(true);
  EXPECT_EQ(server.cursorAtPoint({110, 110}), Cursor::kArrow);
}

TEST_F(ViewTest, TrackingAreasAreAddedAndRemovedByIdentity) {
  View view(Rect(0, 0, 10, 10));
  auto a = std::make_shared<const TrackingArea>(TrackingArea{{}, tracking_options::kMouseMoved});
  auto b = std::make_shared<const TrackingArea>(TrackingArea{{}, tracking_options::kMouseMoved});
  view.addTrackingArea(a);
  view.addTrackingArea(b);
  // a and b compare equal by value, but removal matches the shared pointer, so only a goes.
  view.removeTrackingArea(a);
  ASSERT_EQ(view.trackingAreas().size(), 1u);
  EXPECT_EQ(view.trackingAreas()[0], b);
}

}  // namespace
}  // namespace korvo::platform
