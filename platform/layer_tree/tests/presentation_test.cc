/*
 * Checks what presentationLayer(now) shows. While an animation runs, it shows values interpolated
 * from the animation's from and to values and paced by its timing function; before the start and
 * from the end on, it shows the model. Filter inputs animate through a "filters.<name>.<input>"
 * key path. An animation added under a used key replaces the old one, and
 * removeCompletedAnimations drops only those that have reached their end.
 */
#include <gtest/gtest.h>

#include "platform/geometry/testing/geometry_printing.h"
#include "platform/layer_tree/layer.h"

namespace korvo::platform {
namespace {

// The same control points the timing-function tests call the card stack's easing; an ease-out.
const TimingFunction kStack(0.215f, 0.61f, 0.355f, 1.0f);

TEST(LayerPresentation, ShowsEachAnimationEasedWhileItRuns) {
  auto layer = std::make_shared<Layer>();
  layer->setFrame({100, 100, 50, 50});  // model: the animation's end
  // The fields read key path, from, to, begin time, duration and timing function, so this runs
  // from 10.0 to 10.3.
  layer->addAnimation({"position", Point{25, 25}, Point{125, 125}, 10.0, 0.3, kStack}, "move");
  layer->addAnimation({"bounds", Rect(0, 0, 10, 10), Rect(0, 0, 50, 50), 10.0, 0.3, kStack}, "size");
  // Linear and twice as long, so at 10.15 the opacity is 0.15 / 0.6 = 0.25.
  layer->addAnimation({"opacity", 0.0, 1.0, 10.0, 0.6, TimingFunction::linear()}, "fade");

  const struct {
    double now;
    double progress;  // eased for position and bounds
    double opacity;
  } cases[] = {
      {10.0, 0, 0},
      {10.15, kStack.valueAt(0.5), 0.25},
      {10.2999, kStack.valueAt(0.2999 / 0.3), 0.2999 / 0.6},
  };
  for (const auto& c : cases) {
    const LayerPresentation shown = layer->presentationLayer(c.now);
    // Position runs from 25 to 125 on both axes, so x = 25 + 100 × eased progress, and y equals x.
    const double x = 25 + 100 * c.progress;
    EXPECT_NEAR(shown.position.x, x, 1e-9) << c.now;
    EXPECT_NEAR(shown.bounds.width(), 10 + 40 * c.progress, 1e-9) << c.now;
    EXPECT_NEAR(shown.opacity, c.opacity, 1e-9) << c.now;
    const double side = 10 + 40 * c.progress;
    // The frame comes from the presented position and bounds around the centered anchor, so its
    // origin is position − side / 2; at 10.0 that gives (20, 20, 10, 10).
    EXPECT_THAT(shown.frame(), testing::RectNear(Rect(x - side / 2, x - side / 2, side, side), 1e-9));
  }
}

TEST(LayerPresentation, ShowsTheModelBeforeAndAfterAnAnimation) {
  auto layer = std::make_shared<Layer>();
  layer->setFrame({100, 100, 50, 50});
  layer->addAnimation({"position", Point{0, 0}, Point{125, 125}, 10.0, 0.3, kStack}, "move");
  // 9.999 is before the start, and 10.3 is exactly begin plus duration, which already shows the
  // model; the end is not part of the running span.
  for (double now : {9.999, 10.3, 11.0}) {
    EXPECT_EQ(layer->presentationLayer(now).frame(), layer->frame()) << now;
  }
  // 10.29 is short of the end at 10.3, so the animation stays; at 10.3 it counts as complete.
  layer->removeCompletedAnimations(10.29);
  EXPECT_NE(layer->animationForKey("move"), nullptr);
  layer->removeCompletedAnimations(10.3);
  EXPECT_EQ(layer->animationForKey("move"), nullptr);
}

TEST(LayerPresentation, AnimatesAFilterInputByItsKeyPath) {
  auto layer = std::make_shared<Layer>();
  layer->setFilters({{"CIGaussianBlur", "pipHideBlur", {{"inputRadius", 10}}}});
  layer->addAnimation({"filters.pipHideBlur.inputRadius", 0.0, 10.0, 1.0, 0.3, TimingFunction::linear()},
                      "pipHideBlur");
  // Linear from 0 to 10 over 0.3 s starting at 1.0, so at 1.15 it is halfway: 5.
  EXPECT_NEAR(layer->presentationLayer(1.15).filters.at(0).inputs.at("inputRadius"), 5, 1e-9);
  EXPECT_EQ(layer->presentationLayer(1.3).filters.at(0).inputs.at("inputRadius"), 10);
  // Another filter's name animates nothing here.
  layer->addAnimation({"filters.other.inputRadius", 0.0, 4.0, 1.0, 0.3, TimingFunction::linear()}, "x");
  layer->removeAnimationForKey("pipHideBlur");
  // Only the "other" animation is left, and it names no filter on this layer, so the model radius
  // of 10 shows.
  EXPECT_EQ(layer->presentationLayer(1.15).filters.at(0).inputs.at("inputRadius"), 10);
}

TEST(LayerPresentation, AnAnimationUnderAnUsedKeyReplacesTheOldOne) {
  auto layer = std::make_shared<Layer>();
  layer->addAnimation({"opacity", 0.0, 1.0, 0, 1, TimingFunction::linear()}, "fade");
  layer->addAnimation({"opacity", 1.0, 0.5, 0, 1, TimingFunction::linear()}, "fade");
  // The second add replaces the first under "fade" and leaves one key.
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"fade"});
  // The replacement runs linearly from 1.0 to 0.5, so at 0.5 it shows 0.75; the replaced animation
  // would have shown 0.5.
  EXPECT_NEAR(layer->presentationLayer(0.5).opacity, 0.75, 1e-9);
  layer->removeAllAnimations();
  EXPECT_TRUE(layer->animationKeys().empty());
}

}  // namespace
}  // namespace korvo::platform
