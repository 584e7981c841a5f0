// The hover chrome: the icons, the chrome buttons' look and drawing, and the
// overlay and buttons placed on the hovered card.
#include <gtest/gtest.h>

#include <string>

#include "apps/desktop/native/pipdeck/korvo_pip_chrome_button.h"
#include "apps/desktop/native/pipdeck/korvo_pip_icon_data.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/graphics/testing/recording_graphics_context.h"
#include "platform/window_server/window_server.h"

namespace korvo::pipdeck::testing {
namespace {

using platform::Color;
using platform::Path;
using platform::testing::DrawImage;
using platform::testing::FillPath;
using platform::testing::RecordingGraphicsContext;
using platform::testing::StrokePath;

// Builds the exact bytes expected from KorvoPIPIconData: a 16 x 16 view box holding one group with
// the given id and one path filled with one colour, with a newline after each element. The
// comparison is byte for byte, so any change of attribute order or whitespace in the icon data
// fails the test.
std::string svgIcon(const std::string& group, const std::string& path) {
  return "<svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\" fill=\"none\" "
         "xmlns=\"http://www.w3.org/2000/svg\" preserveAspectRatio=\"none\" overflow=\"visible\" "
         "style=\"display: block;\">\n<g id=\"" +
         group + "\">\n<path id=\"Icon\" d=\"" + path + "\" fill=\"#141414\"/>\n</g>\n</svg>\n";
}

// Path data of the close icon, compared verbatim inside the expected document.
const std::string kClosePath =
    "M8 7.05733L11.3 3.75733L12.2427 4.7L8.94267 8L12.2427 11.3L11.3 12.2427L8 8.94267L4.7 "
    "12.2427L3.75733 11.3L7.05733 8L3.75733 4.7L4.7 3.75733L8 7.05733Z";
const std::string kMorePath =
    "M3 7C2.45 7 2 7.45 2 8C2 8.55 2.45 9 3 9C3.55 9 4 8.55 4 8C4 7.45 3.55 7 3 7ZM13 7C12.45 7 12 "
    "7.45 12 8C12 8.55 12.45 9 13 9C13.55 9 14 8.55 14 8C14 7.45 13.55 7 13 7ZM8 7C7.45 7 7 7.45 7 "
    "8C7 8.55 7.45 9 8 9C8.55 9 9 8.55 9 8C9 7.45 8.55 7 8 7Z";

// Copies the icon bytes into a string so they can be compared with the documents built by svgIcon.
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The flag chooses the icon: true gives the close document and false gives the more document, and
// two calls return equal bytes. For the padded Base64 length (n + 2) / 3 * 4 to be 548, n + 2 must
// be 411 to 413, so the close document is 409 to 411 bytes; 672 needs the more document to be 502
// to 504 bytes.
TEST(IconData, IsTheSameSvgDocumentOnEveryCall) {
  const std::string close = svgIcon("korvo-icons/line/system/close-line", kClosePath);
  const std::string more = svgIcon("korvo-icons/line/system/more-line", kMorePath);
  EXPECT_EQ(text(KorvoPIPIconData(true)), close);
  EXPECT_EQ(text(KorvoPIPIconData(false)), more);
  EXPECT_EQ(KorvoPIPIconData(true), KorvoPIPIconData(true));
  // Stored as 548 and 672 characters of Base64.
  EXPECT_EQ((close.size() + 2) / 3 * 4, 548u);
  EXPECT_EQ((more.size() + 2) / 3 * 4, 672u);
}

// Two shadows are checked: the button's own layer at 0.04 opacity with a 1.5 radius, and
// nearShadow, its only sublayer, at 0.02 opacity with a 1 radius. Both are offset (0, 1).
// nearShadow's zPosition of -1 places it below the layer's other content.
TEST(ChromeButton, CastsTwoShadowsThatFollowItsRoundedShape) {
  auto button = std::make_shared<KorvoPIPChromeButton>(Rect(0, 0, 28, 28));
  const auto& layer = button->layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->masksToBounds());
  EXPECT_EQ(layer->shadowColor(), Color::black());
  EXPECT_EQ(layer->shadowOpacity(), 0.04f);
  EXPECT_EQ(layer->shadowOffset(), (Size{0, 1}));
  EXPECT_EQ(layer->shadowRadius(), 1.5);
  ASSERT_EQ(layer->sublayers().size(), 1u);
  EXPECT_EQ(layer->sublayers()[0], button->nearShadow);
  EXPECT_EQ(button->nearShadow->zPosition(), -1);
  EXPECT_EQ(button->nearShadow->shadowOpacity(), 0.02f);
  EXPECT_EQ(button->nearShadow->shadowOffset(), (Size{0, 1}));
  EXPECT_EQ(button->nearShadow->shadowRadius(), 1);
  // Answers true even when no event is passed.
  EXPECT_TRUE(button->acceptsFirstMouse(nullptr));

  // The shadow paths and nearShadow's frame are checked only after layout has run. Both paths are
  // the same 28 x 28 rounded rect with radius 8 that the face is filled with, and nearShadow fills
  // the bounds.
  button->layoutSubtreeIfNeeded();
  const Path outline = Path::roundedRect({0, 0, 28, 28}, 8, 8);
  EXPECT_EQ(layer->shadowPath(), outline);
  EXPECT_EQ(button->nearShadow->shadowPath(), outline);
  EXPECT_EQ(button->nearShadow->frame(), Rect(0, 0, 28, 28));
}

// Three cases: plain, highlighted (the face darkens to white 0.94) and focused. The operations
// come in a fixed order: face fill, then icon, then the ring only when focused, so 3 operations
// are recorded when focused and 2 otherwise. The icon is centred because (28 - 16) / 2 = 6. The
// ring is inset by 1 with radius 8 - 1 = 7, so it follows the face's corner.
TEST(ChromeButton, DrawsItsFaceIconAndAFocusRingOnlyWhenFocused) {
  auto window = std::make_shared<platform::Window>(Rect(0, 0, 100, 100), 0, platform::BackingStoreType::kBuffered, false);
  auto button = std::make_shared<KorvoPIPChromeButton>(Rect(0, 0, 28, 28));
  button->setImage(platform::Image::withData(KorvoPIPIconData(true)));
  window->contentView()->addSubview(button);
  const struct {
    bool highlighted;
    bool focused;
    Color face;
  } cases[] = {
      {false, false, Color::white(1)},
      {true, false, Color::white(0.94)},
      {false, true, Color::white(1)},
  };
  for (const auto& c : cases) {
    button->setHighlighted(c.highlighted);
    // Passing nullptr clears focus, so focus from an earlier case does not carry into the next
    // one.
    window->makeFirstResponder(c.focused ? button.get() : nullptr);
    // A fresh context for each case means the count covers only this drawRect call.
    RecordingGraphicsContext context;
    button->drawRect(context, button->bounds());
    const auto& drawn = context.operations();
    ASSERT_EQ(drawn.size(), c.focused ? 3u : 2u);
    const auto& face = std::get<FillPath>(drawn[0]);
    EXPECT_EQ(face.path, Path::roundedRect({0, 0, 28, 28}, 8, 8));
    EXPECT_EQ(face.color, c.face);
    const auto& icon = std::get<DrawImage>(drawn[1]);
    EXPECT_EQ(icon.into, Rect(6, 6, 16, 16));  // 16 x 16 in a 28 x 28 button
    EXPECT_EQ(icon.from, Rect());
    EXPECT_EQ(icon.operation, platform::CompositingOperation::kSourceOver);
    EXPECT_EQ(icon.fraction, 1);
    EXPECT_EQ(icon.image->data(), KorvoPIPIconData(true));
    if (c.focused) {
      const auto& ring = std::get<StrokePath>(drawn[2]);
      EXPECT_EQ(ring.path, Path::roundedRect({1, 1, 26, 26}, 7, 7));
      EXPECT_EQ(ring.color, Color::white(0.6));
      EXPECT_EQ(ring.lineWidth, 1);
    }
  }
}

// The fixture adds one 200 x 120 card with turn "turn-1" to session S, lays out S in a 1200 x 800
// rect and advances the clock before each test. `view` is the host's content view, which holds the
// hover state and the chrome buttons.
class HoverChromeTest : public HostFixture {
 protected:
  void SetUp() override {
    card = addCard("a", "S", {200, 120}, "turn-1");
    layOut("S", {0, 0, 1200, 800});
    advance(1);
    view = host->contentView;
  }
  // Sets the hovered key, recomputes the overlay frame and only then changes visibility, so the
  // overlay is in place before it shows. An empty key hides the overlay.
  void hover(const std::string& key) {
    view->hoveredPresentationID = key;
    view->refreshHoverOverlayFrame();
    view->setHoverOverlayVisible(!key.empty(), true);
  }
  std::string card;
  std::shared_ptr<KorvoPIPContentView> view;
};

// Both buttons are 28 x 28, borderless and image-only, with zPosition 2000, above the overlay's
// 1000. The close button carries icon true and the more button icon false. The overlay is a
// vertical gradient from grey at 0.4 alpha at startPoint (0.5, 1) to the same grey at alpha 0 at
// endPoint (0.5, 0), and its corners are masked to a radius of 20.
TEST_F(HoverChromeTest, TheButtonsAreMadeToTheirLook) {
  for (const auto& [button, close] : {std::pair{view->closeButton, true}, std::pair{view->moreButton, false}}) {
    EXPECT_EQ(button->frame().size, (Size{28, 28}));
    EXPECT_FALSE(button->isBordered());
    EXPECT_EQ(button->layer()->zPosition(), 2000);
    EXPECT_EQ(button->imagePosition(), platform::Button::ImagePosition::kImageOnly);
    EXPECT_EQ(button->imageScaling(), platform::Button::ImageScaling::kNone);
    EXPECT_EQ(button->image()->data(), KorvoPIPIconData(close));
    EXPECT_EQ(button->superview(), view.get());
  }
  const auto& overlay = view->hoverOverlayLayer;
  const Color grey{149.0 / 255, 149.0 / 255, 148.0 / 255, 0.4};
  EXPECT_EQ(overlay->colors(), (std::vector<Color>{grey, {grey.red, grey.green, grey.blue, 0}}));
  EXPECT_EQ(overlay->startPoint(), (Point{0.5, 1}));
  EXPECT_EQ(overlay->endPoint(), (Point{0.5, 0}));
  EXPECT_EQ(overlay->cornerRadius(), 20);
  EXPECT_TRUE(overlay->masksToBounds());
  EXPECT_EQ(overlay->zPosition(), 1000);
}

// The overlay becomes a sublayer of the card's root layer, so its frame is in card coordinates,
// (0, 0, 200, 120). The buttons are placed in panel coordinates. Close: x = 20 + 16 = 36 and y =
// 20 + 120 - 16 - 28 = 96. More sits 8 pt further right: 36 + 28 + 8 = 72.
TEST_F(HoverChromeTest, TheOverlayCoversTheHoveredCardWithTheButtonsAtItsTopLeft) {
  hover(card);
  const auto& root = host->attachments.at(card)->rootLayer;
  EXPECT_EQ(view->hoverOverlayLayer->superlayer(), root.get());
  EXPECT_EQ(view->hoverOverlayLayer->frame(), Rect(0, 0, 200, 120));
  EXPECT_EQ(view->hoverOverlayLayer->opacity(), 1);
  // The card is at (20, 20, 200, 120) in the panel.
  EXPECT_EQ(view->closeButton->frame(), Rect(36, 96, 28, 28));
  EXPECT_EQ(view->moreButton->frame(), Rect(72, 96, 28, 28));
  EXPECT_FALSE(view->closeButton->isHidden());
  EXPECT_EQ(view->closeButton->toolTip(), "Hide picture-in-picture for this turn");
  EXPECT_EQ(view->closeButton->accessibilityLabel(), "Hide picture-in-picture for this turn");
  EXPECT_EQ(view->moreButton->toolTip(), "More picture-in-picture options");
  // The fade-in is stored under the key "pipHoverOpacity" and runs from 0 to 1 in 0.14 s with
  // ease-in-ease-out timing.
  const auto* fade = view->hoverOverlayLayer->animationForKey("pipHoverOpacity");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration, 0.14);
  EXPECT_EQ(fade->timingFunction, platform::TimingFunction::easeInEaseOut());
  EXPECT_EQ(std::get<double>(fade->from), 0);
  EXPECT_EQ(std::get<double>(fade->to), 1);

  // Clearing the hover empties the hovered key, sets opacity to 0 and hides the buttons.
  view->clearHoverOverlayAnimated(true);
  EXPECT_EQ(view->hoveredPresentationID, "");
  EXPECT_EQ(view->hoverOverlayLayer->opacity(), 0);
  EXPECT_TRUE(view->moreButton->isHidden());
  // It fades out from where the fade-in had got to: nothing, no time passed.
  EXPECT_EQ(std::get<double>(view->hoverOverlayLayer->animationForKey("pipHoverOpacity")->from), 0);
}

// The reducedMotion flag on the session's layout makes the overlay show at full opacity with no
// animation under the fade key.
TEST_F(HoverChromeTest, ReducedMotionShowsTheOverlayWithoutAFade) {
  host->presentationLayouts.at("S")->reducedMotion = true;
  hover(card);
  EXPECT_EQ(view->hoverOverlayLayer->opacity(), 1);
  EXPECT_EQ(view->hoverOverlayLayer->animationForKey("pipHoverOpacity"), nullptr);
}

// Applying the card's current frame again keeps the hover. Moving the card 10 pt to x = 30 clears
// the hover and hides the overlay.
TEST_F(HoverChromeTest, ARelayoutThatMovesTheHoveredCardClearsTheHover) {
  hover(card);
  host->applyPresentationFrames({{card, {20, 20, 200, 120}}}, false);
  EXPECT_EQ(view->hoveredPresentationID, card);
  host->applyPresentationFrames({{card, {30, 20, 200, 120}}}, false);
  EXPECT_EQ(view->hoveredPresentationID, "");
  EXPECT_EQ(view->hoverOverlayLayer->opacity(), 0);
}

// After the second card is laid out, resetCursorRects yields one cursor rect per card, and the
// second rect is that card's local frame. The window server reports a pointing hand at the card's
// centre and an arrow at the panel origin.
TEST_F(HoverChromeTest, EveryCardShowsAPointingHand) {
  const auto second = addCard("b", "S", {200, 120});
  host->applyLayout(host->presentationLayouts.at("S"), false);
  view->resetCursorRects();
  ASSERT_EQ(view->cursorRects().size(), 2u);
  EXPECT_EQ(view->cursorRects()[1].rect, host->localFrameForPresentationID(second));
  const Rect onScreen = screenFrameOf(second);
  auto& server = platform::WindowServer::shared();
  EXPECT_EQ(server.cursorAtPoint(onScreen.center()), platform::Cursor::kPointingHand);
  EXPECT_EQ(server.cursorAtPoint(host->panel->frame().origin), platform::Cursor::kArrow);
}

// A close click with a hovered card reports one "turn" action carrying the session and the card's
// turn ID. No action is reported when the active session differs, when the turn ID is empty
// (noteCardChanged follows the edit), or for an unknown key.
TEST_F(HoverChromeTest, CloseAsksToHideTheTurnOfAnActiveSessionsCard) {
  hover(card);
  view->closeButton->performClick();
  EXPECT_EQ(actions, (std::vector<HostAction>{{"S", "turn", "", "turn-1", 0, 0}}));
  actions.clear();
  host->activeSessionID = "other";
  view->closeButton->performClick();
  host->activeSessionID = "S";
  host->attachments.at(card)->turnID = "";
  host->noteCardChanged(card);
  view->closeButton->performClick();
  host->closeTurnForPresentationID("no such key");
  EXPECT_TRUE(actions.empty());
}

// x = panel 1064 + button 72 = 1136. y = 46 + 96 - 4 = 138 from the bottom, measured down from the
// top of a 900-high screen as 900 - 138 = 762. With no active session the click reports nothing.
TEST_F(HoverChromeTest, MoreOpensTheMenuAnchoredBelowTheButtonFromTheScreensTop) {
  hover(card);
  view->moreButton->performClick();
  // The button's corner (72, 96) less 4, in a panel at (1064, 46); the screen is 900 high.
  EXPECT_EQ(actions, (std::vector<HostAction>{{"S", "menu", "", "", 1136, 900 - 138}}));
  EXPECT_TRUE(view->menuOpen);
  actions.clear();
  host->activeSessionID = "";
  view->moreButton->performClick();
  EXPECT_TRUE(actions.empty());
}

// The narrower owner rect moves the panel from x = 1064 to 1064 - 600 = 464. With the menu open
// this sends dismissMenu once, clears menuOpen and clears the hover, and hovering stays suppressed
// while the panel moves. Once the motion ends, the hover returns on its own under a resting
// pointer without sending another action.
TEST_F(HoverChromeTest, MotionDismissesAnOpenMenuOnceAndHoverReturnsAfter) {
  hover(card);
  view->menuOpen = true;
  layOut("S", {0, 0, 600, 400});  // the panel springs
  EXPECT_EQ(actions, (std::vector<HostAction>{{"S", "dismissMenu", "", "", 0, 0}}));
  EXPECT_FALSE(view->menuOpen);
  EXPECT_EQ(view->hoveredPresentationID, "");
  hover(card);  // suppressed while the spring runs
  EXPECT_EQ(view->hoverOverlayLayer->opacity(), 0);
  EXPECT_TRUE(view->closeButton->isHidden());

  // The pointer rests on the card where the spring will leave it.
  platform::testing::setMouseLocation({464 + 100, 46 + 60});
  advance(1.5);
  EXPECT_EQ(actions.size(), 1u);
  EXPECT_EQ(view->hoveredPresentationID, card);
  EXPECT_EQ(view->hoverOverlayLayer->opacity(), 1);
  EXPECT_FALSE(view->closeButton->isHidden());
  EXPECT_EQ(view->closeButton->frame(), Rect(36, 96, 28, 28));
}

}  // namespace
}  // namespace korvo::pipdeck::testing
