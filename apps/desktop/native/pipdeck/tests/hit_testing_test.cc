// Which card is under a point: the front one, on the frames the cards show
// now, skipping hidden and transparent cards.
#include <gtest/gtest.h>

#include "apps/desktop/native/pipdeck/stack_animation.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"

namespace korvo::pipdeck::testing {
namespace {

// Two 200 x 120 cards: "back" at (0, 0) and "front", added second, at (100, 60). Their frames
// overlap in the square from (100, 60) to (200, 120), so a point there names whichever card the
// host puts in front.
class HitTestingTest : public HostFixture {
 protected:
  void SetUp() override {
    back = addCard("back", "S", {200, 120});
    front = addCard("front", "S", {200, 120});
    // Hit testing goes by these presentation frames. Setting them directly gives each card a known
    // place without any layout pass.
    host->attachments.at(back)->setPresentationFrame({0, 0, 200, 120});
    host->attachments.at(front)->setPresentationFrame({100, 60, 200, 120});
  }
  std::string back, front;
};

// Back spans x 0..200, y 0..120 and front spans x 100..300, y 60..180. So (0, 0) and (100, 60)
// count as inside, while (200, 30), (300, 100) and (150, 180) sit on an upper edge and count as
// outside.
TEST_F(HitTestingTest, TheFrontCardWinsWithLowerEdgesInAndUpperEdgesOut) {
  const struct {
    Point p;
    std::string which;  // "back", "front" or none
  } cases[] = {
      {{150, 100}, "front"}, {{50, 50}, "back"},    {{0, 0}, "back"},   {{199.9, 119.9}, "front"},
      {{100, 60}, "front"},  {{99.9, 59.9}, "back"}, {{200, 30}, ""},   {{300, 100}, ""},
      {{150, 180}, ""},      {{-0.1, 10}, ""},
  };
  for (const auto& c : cases) {
    // An empty label stands for no card, which presentationIDAtPoint reports as an empty key.
    const std::string expected = c.which == "back" ? back : c.which == "front" ? front : "";
    EXPECT_EQ(host->presentationIDAtPoint(c.p), expected) << c.p.x << "," << c.p.y;
  }
}

// Zero and negative opacity both count as transparent, like a hidden layer. Once both cards are
// skipped, the point names no card.
TEST_F(HitTestingTest, HiddenAndTransparentCardsAreSkipped) {
  host->attachments.at(front)->rootLayer->setHidden(true);
  EXPECT_EQ(host->presentationIDAtPoint({150, 100}), back);
  host->attachments.at(front)->rootLayer->setHidden(false);
  host->attachments.at(front)->rootLayer->setOpacity(0);
  EXPECT_EQ(host->presentationIDAtPoint({150, 100}), back);
  host->attachments.at(back)->rootLayer->setOpacity(-1);
  EXPECT_EQ(host->presentationIDAtPoint({150, 100}), "");
  // A key in the order whose card is gone is skipped too.
  host->presentationOrder.push_back("5:ghostx");
  // The key has no attachment, so the lookup steps past it instead of failing.
  EXPECT_EQ(host->presentationIDAtPoint({150, 100}), "");
}

// The animation's from-value (500, 120) is a centre point. Subtracting half the 200 x 120 size
// gives the shown origin (400, 60), so at the start (150, 100) falls only on back and (450, 100)
// only on front.
TEST_F(HitTestingTest, MidAnimationTheShownFrameCountsNotTheModel) {
  const auto& root = host->attachments.at(front)->rootLayer;
  const double start = host->now();
  // The model is already at (100, 60); it shows coming from (400, 60).
  root->addAnimation({"position", Point{500, 120}, root->position(), start, 0.3, kStackEasing},
                     kStackPositionAnimation);
  EXPECT_EQ(host->localFrameForPresentationID(front), Rect(400, 60, 200, 120));
  EXPECT_EQ(host->presentationIDAtPoint({150, 100}), back);
  EXPECT_EQ(host->presentationIDAtPoint({450, 100}), front);
  advance(0.3);
  EXPECT_EQ(host->localFrameForPresentationID(front), Rect(100, 60, 200, 120));
  EXPECT_EQ(host->presentationIDAtPoint({150, 100}), front);
  // An unknown key yields an empty Rect rather than an error.
  EXPECT_EQ(host->localFrameForPresentationID("no such key"), Rect());
}

}  // namespace
}  // namespace korvo::pipdeck::testing
