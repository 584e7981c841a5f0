// Stack layouts: where the cards and the panel go in each corner of the
// viewport, for any number of cards, and when there is no room.
#include <gtest/gtest.h>

#include <limits>

#include "apps/desktop/native/pipdeck/tests/host_fixture.h"

namespace korvo::pipdeck::testing {
namespace {

// NaN and infinity are used to check that non-finite input gives no layout.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class StackLayoutTest : public HostFixture {
 protected:
  // A layout record for `viewport` in the owner's content coordinates, not applied.
  KorvoHostedPresentationLayout record(Rect viewport) const {
    KorvoHostedPresentationLayout layout;
    layout.sessionID = "S";
    layout.visible = true;
    layout.ownerWindow = owner;
    layout.viewportInContent = viewport;
    return layout;
  }
  std::vector<std::string> addCards(const std::vector<Size>& sizes) {
    std::vector<std::string> keys;
    // Cards are named p0, p1 and so on in the order given. The order of adding sets the
    // back-to-front order that screenFrames reports.
    for (std::size_t i = 0; i < sizes.size(); ++i) keys.push_back(addCard("p" + std::to_string(i), "S", sizes[i]));
    return keys;
  }
  // The screen frames of the cards in `stack`, back to front.
  static std::vector<Rect> screenFrames(const KorvoPIPStackLayout& stack, const std::vector<std::string>& keys) {
    std::vector<Rect> frames;
    for (const auto& key : keys) {
      // Card frames are relative to the panel, so the panel's origin is added to get screen
      // coordinates.
      frames.push_back(stack.presentationFrames.at(key).offsetBy(stack.panelFrame.minX(), stack.panelFrame.minY()));
    }
    return frames;
  }
};

// Corners run 0 top left, 1 top right, 2 bottom left, 3 bottom right, and y grows upward. For
// example, one 200 by 120 card at the bottom right of a 1200-wide viewport: x = 100 + 1200 - 16 -
// 200 = 1084 and y = 50 + 16 = 66. The panel is the card grown by 20 on each side: (1064, 46, 240,
// 160).
TEST_F(StackLayoutTest, ExampleStacks) {
  // Screen origin of the viewport: the owner's content starts at (100, 50).
  const struct {
    const char* name;
    std::vector<Size> sizes;
    Rect viewport;
    std::int64_t corner;
    std::vector<Rect> cards;  // screen frames, back to front
    Rect panel;
  } cases[] = {
      {"one card, bottom right", {{200, 120}}, {0, 0, 1200, 800}, 3, {{1084, 66, 200, 120}}, {1064, 46, 240, 160}},
      {"one card, top left", {{200, 120}}, {0, 0, 1200, 800}, 0, {{116, 714, 200, 120}}, {96, 694, 240, 160}},
      {"one card, top right", {{200, 120}}, {0, 0, 1200, 800}, 1, {{1084, 714, 200, 120}}, {1064, 694, 240, 160}},
      {"one card, bottom left", {{200, 120}}, {0, 0, 1200, 800}, 2, {{116, 66, 200, 120}}, {96, 46, 240, 160}},
      {"three cards, 40 to spare: step 20",
       {{200, 120}, {200, 120}, {200, 120}},
       {10, 20, 272, 192},
       3,
       {{126, 126, 200, 120}, {146, 106, 200, 120}, {166, 86, 200, 120}},
       {106, 66, 280, 200}},
      {"two cards, 96 or more to spare: step 24, not 96",
       {{200, 120}, {200, 120}},
       {0, 0, 400, 300},
       0,
       {{140, 190, 200, 120}, {116, 214, 200, 120}},
       {96, 170, 264, 184}},
      {"exact fit: step 0, cards share the corner",
       {{200, 120}, {100, 60}},
       {0, 0, 232, 152},
       2,
       {{116, 66, 200, 120}, {116, 66, 100, 60}},
       {96, 46, 240, 160}},
      {"mixed sizes: the room comes from the largest width and the largest height",
       {{300, 100}, {100, 200}},
       {0, 0, 352, 282},
       1,
       {{116, 196, 300, 100}, {336, 116, 100, 200}},
       {96, 96, 360, 240}},
  };
  for (const auto& c : cases) {
    // Passing nullopt clears every provider's cards, so keys from the previous case cannot join
    // this stack.
    host->removeAllPresentationsForProviderID(std::nullopt);
    const auto keys = addCards(c.sizes);
    const auto stack = host->stackLayoutForLayout(record(c.viewport), c.corner);
    ASSERT_TRUE(stack.has_value()) << c.name;
    EXPECT_EQ(screenFrames(*stack, keys), c.cards) << c.name;
    EXPECT_EQ(stack->panelFrame, c.panel) << c.name;
  }
}

// The front card sits 16 in from the corner. Card i is moved inward by step × (n − 1 − i), where
// step = min(min(spare, 96) / (n − 1), 24). The panel is the union of all cards grown by 20. For
// example, three cards with 17 to spare give a step of 8.5, so the back card sits 17 further in.
TEST_F(StackLayoutTest, EveryCountAndCornerKeepsTheFrontCardInTheCornerAndTheRestBehindIt) {
  const std::vector<Size> sizes = {{360, 202.5}, {140, 280}, {280, 280}, {200, 120}, {360, 1}, {1, 280}};
  for (std::size_t n = 1; n <= sizes.size(); ++n) {
    for (const double spare : {0.0, 17.0, 96.0, 500.0}) {
      host->removeAllPresentationsForProviderID(std::nullopt);
      const std::vector<Size> cards(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(n));
      const auto keys = addCards(cards);
      // The sizes above have a largest width of 360 and a largest height of 280. Adding 32 covers
      // the 16 margin on each side, so `spare` is exactly the room left over.
      const Rect viewport{30, 40, 360 + 32 + spare, 280 + 32 + spare};
      const Rect v = viewport.offsetBy(kOwnerFrame.minX(), kOwnerFrame.minY());
      const double step = n == 1 ? 0 : std::min(std::min(spare, 96.0) / static_cast<double>(n - 1), 24.0);
      for (std::int64_t corner = 0; corner < 4; ++corner) {
        const auto stack = host->stackLayoutForLayout(record(viewport), corner);
        ASSERT_TRUE(stack) << n << " cards, corner " << corner;
        const auto frames = screenFrames(*stack, keys);
        Rect all = frames.front();
        for (std::size_t i = 0; i < n; ++i) {
          const double d = step * static_cast<double>(n - 1 - i);
          const bool right = corner == 1 || corner == 3, top = corner < 2;
          const double x = right ? v.maxX() - 16 - cards[i].width - d : v.minX() + 16 + d;
          const double y = top ? v.maxY() - 16 - cards[i].height - d : v.minY() + 16 + d;
          EXPECT_THAT(frames[i], platform::testing::RectNear(Rect(x, y, cards[i].width, cards[i].height), 1e-9))
              << n << " cards, spare " << spare << ", corner " << corner << ", card " << i;
          all = all.unionWith(frames[i]);
        }
        EXPECT_THAT(stack->panelFrame, platform::testing::RectNear(all.insetBy(-20, -20), 1e-9));
      }
    }
  }
}

// The fit margin is the largest card plus 32 in each direction: 232 by 152 here. Half a point
// short, zero or negative gives no layout. A fitting viewport gives one layout per corner.
TEST_F(StackLayoutTest, AViewportShortOfTheFitMarginHasNoLayout) {
  addCards({{200, 120}, {100, 60}});
  const Rect fits[] = {{0, 0, 232, 152}, {0, 0, 1000, 152}, {0, 0, 232, 1000}};
  const Rect short_[] = {{0, 0, 231.5, 152}, {0, 0, 232, 151.5}, {0, 0, 0, 0}, {0, 0, -300, 500}};
  for (const Rect& v : fits) EXPECT_EQ(host->stackLayoutsForLayout(record(v)).size(), 4u) << v.width();
  for (const Rect& v : short_) EXPECT_TRUE(host->stackLayoutsForLayout(record(v)).empty()) << v.width();
}

// Non-finite input, either in the viewport or in a card's display size, gives no layout at all.
TEST_F(StackLayoutTest, NumbersThatAreNotFiniteGiveNoLayout) {
  const auto key = addCard("a", "S", {200, 120});
  for (const Rect& v : {Rect(kNaN, 0, 1000, 1000), Rect(0, 0, kNaN, 1000), Rect(0, 0, 1000, kNaN),
                        Rect(0, 0, kInf, 1000), Rect(-kInf, 0, kInf, 1000)}) {
    EXPECT_TRUE(host->stackLayoutsForLayout(record(v)).empty());
  }
  host->attachments.at(key)->displaySize = {kNaN, 120};
  EXPECT_TRUE(host->stackLayoutsForLayout(record({0, 0, 1000, 1000})).empty());
}

// Each check removes a single requirement: first no card, then no owner window, then a hidden
// card, then no content view. The previous one is restored before the next, so each empty result
// has one cause.
TEST_F(StackLayoutTest, NoLayoutWithoutOwnerContentViewOrVisibleCard) {
  EXPECT_TRUE(host->stackLayoutsForLayout(record({0, 0, 1000, 1000})).empty());
  const auto key = addCard("a", "S", {200, 120});
  auto layout = record({0, 0, 1000, 1000});
  layout.ownerWindow.reset();
  EXPECT_TRUE(host->stackLayoutsForLayout(layout).empty());
  host->attachments.at(key)->rootLayer->setHidden(true);
  EXPECT_TRUE(host->stackLayoutsForLayout(record({0, 0, 1000, 1000})).empty());
  host->attachments.at(key)->rootLayer->setHidden(false);
  owner->setContentView(nullptr);
  EXPECT_TRUE(host->stackLayoutsForLayout(record({0, 0, 1000, 1000})).empty());
}

// Cards from sessions A and B are both in the stack placed by A's record.
TEST_F(StackLayoutTest, TheVisibleCardsOfEverySessionStackNotOnlyTheActiveSessions) {
  // The active session's record places the stack, and every visible card is in it.
  const auto a = addCard("a", "A", {200, 120});
  const auto b = addCard("b", "B", {200, 120});
  host->activeSessionID = "A";
  const auto stack = host->stackLayoutForLayout(record({0, 0, 1000, 800}), 3);
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->presentationFrames.size(), 2u);
  EXPECT_TRUE(stack->presentationFrames.contains(a));
  EXPECT_TRUE(stack->presentationFrames.contains(b));
}

TEST_F(StackLayoutTest, WhileCardsFollowTheDragThePanelHasRoomFor192More) {
  const auto back = addCard("a", "S", {200, 120});
  const auto front = addCard("b", "S", {200, 120});
  host->followerMotion.begin();
  const auto stack = host->stackLayoutForLayout(record({0, 0, 1200, 800}), 3);
  ASSERT_TRUE(stack);
  // The cards span (1060, 66)-(1284, 210).
  EXPECT_EQ(stack->panelFrame, Rect(1060 - 212, 66 - 212, 224 + 424, 144 + 424));
  EXPECT_EQ(stack->presentationFrames.at(back), Rect(212, 236, 200, 120));
  EXPECT_EQ(stack->presentationFrames.at(front), Rect(236, 212, 200, 120));
}

// Content x is css x × zoom, and content y is 800 − (css y + height) × zoom, since the content
// view is 800 high. With zoom 2 this gives (20, 360, 600, 400). A zoom that is zero, negative or
// not finite acts as 1.
TEST_F(StackLayoutTest, ViewportsComeFromCssPixelsWithTheZoomAndATopLeftOrigin) {
  const struct {
    Rect css;
    double zoom;
    Rect content;
  } cases[] = {
      {{10, 20, 300, 200}, 1, {10, 580, 300, 200}},
      {{10, 20, 300, 200}, 2, {20, 360, 600, 400}},
      {{10, 20, 300, 200}, 0.5, {5, 690, 150, 100}},
      {{10, 20, 300, 200}, 0, {10, 580, 300, 200}},
      {{10, 20, 300, 200}, -1, {10, 580, 300, 200}},
      {{10, 20, 300, 200}, kNaN, {10, 580, 300, 200}},
      {{10, 20, 300, 200}, kInf, {10, 580, 300, 200}},
      {{0, 0, 1200, 800}, 1, {0, 0, 1200, 800}},
  };
  for (const auto& c : cases) {
    host->updatePresentationLayoutForSessionID("S", owner->contentView(), c.css, c.zoom, false, false);
    EXPECT_EQ(host->presentationLayouts.at("S")->viewportInContent, c.content) << c.zoom;
  }
}

// The subview's own offset of 50 does not move x. Only the flip uses the content view's height:
// 800 − 300 = 500. With corner 2, the panel starts at 100 + 16 − 20 = 96 and 50 + 500 + 16 − 20 =
// 546.
TEST_F(StackLayoutTest, AViewportInANestedViewIsPlacedOnTheScreen) {
  // The owner handle may name a view below the content view: H is the content view's.
  auto web = std::make_shared<platform::View>(Rect(50, 10, 1000, 700));
  owner->contentView()->addSubview(web);
  addCard("a", "S", {200, 120});
  host->updatePresentationLayoutForSessionID("S", web, {0, 0, 400, 300}, 1, false, false);
  const auto layout = host->presentationLayouts.at("S");
  EXPECT_EQ(layout->viewportInContent, Rect(0, 500, 400, 300));
  const auto stack = host->stackLayoutForLayout(*layout, 2);
  ASSERT_TRUE(stack);
  // Content (0, 500) is window (0, 500), screen (100, 550).
  EXPECT_EQ(stack->panelFrame.origin, (Point{96, 546}));
}

// A view outside any window, a null view and an empty session are each dropped. No layout is
// recorded and no session becomes active.
TEST_F(StackLayoutTest, UpdatesWithoutWindowOrSessionAreIgnored) {
  auto loose = std::make_shared<platform::View>(Rect(0, 0, 100, 100));
  host->updatePresentationLayoutForSessionID("S", loose, {0, 0, 10, 10}, 1, true, false);
  host->updatePresentationLayoutForSessionID("S", nullptr, {0, 0, 10, 10}, 1, true, false);
  host->updatePresentationLayoutForSessionID("", owner->contentView(), {0, 0, 10, 10}, 1, true, false);
  EXPECT_TRUE(host->presentationLayouts.empty());
  EXPECT_EQ(host->activeSessionID, "");
}

}  // namespace
}  // namespace korvo::pipdeck::testing
