/*
 * Checks Layer's geometry and tree bookkeeping. Frame, bounds, position, anchor point and
 * transform are derived from one another; a sublayer moves between superlayers and drops a parent
 * that no longer exists; and only a change of size calls layoutSublayers.
 */
#include "platform/layer_tree/layer.h"

#include <gtest/gtest.h>

#include "platform/geometry/testing/geometry_printing.h"

namespace korvo::platform {
namespace {

TEST(Layer, FramePlacesTheAnchorPointAtThePosition) {
  auto layer = std::make_shared<Layer>();
  layer->setFrame({10, 20, 100, 50});
  // The default anchor is the center, so the position is the frame's origin plus half its size: 10
  // + 50 = 60 and 20 + 25 = 45.
  EXPECT_EQ(layer->position(), (Point{60, 45}));
  EXPECT_EQ(layer->bounds(), Rect(0, 0, 100, 50));
  EXPECT_EQ(layer->frame(), Rect(10, 20, 100, 50));

  layer->setAnchorPoint({0, 0});
  // Moving the anchor to the top-left keeps the position and the bounds, so the frame's origin
  // moves onto the position (60, 45).
  EXPECT_EQ(layer->frame(), Rect(60, 45, 100, 50));
}

TEST(Layer, ScaleTransformScalesTheFrameAroundTheAnchor) {
  auto layer = std::make_shared<Layer>();
  layer->setBounds({0, 0, 1920, 1080});
  layer->setPosition({180, 101.25});
  layer->setTransform(Transform3D::makeScale(0.1875, 0.1875, 1));
  // A scale of 0.1875 turns 1920x1080 into 360x202.5 around the centered anchor, and the position
  // (180, 101.25) is exactly half of that, so the frame starts at the origin.
  EXPECT_EQ(layer->frame(), Rect(0, 0, 360, 202.5));
}

TEST(Layer, AddingALayerMovesItFromItsOldSuperlayer) {
  auto a = std::make_shared<Layer>();
  auto b = std::make_shared<Layer>();
  auto child = std::make_shared<Layer>();
  a->addSublayer(child);
  b->addSublayer(child);
  EXPECT_TRUE(a->sublayers().empty());
  ASSERT_EQ(b->sublayers().size(), 1u);
  EXPECT_EQ(child->superlayer(), b.get());

  child->removeFromSuperlayer();
  EXPECT_TRUE(b->sublayers().empty());
  EXPECT_EQ(child->superlayer(), nullptr);
}

TEST(Layer, ALayerLeftWithoutSuperlayerForgetsIt) {
  auto child = std::make_shared<Layer>();
  {
    auto parent = std::make_shared<Layer>();
    parent->addSublayer(child);
  }
  // The link to the superlayer does not own it, so destroying the parent leaves the child with a
  // null superlayer.
  EXPECT_EQ(child->superlayer(), nullptr);
  child->removeFromSuperlayer();  // nothing to leave
}

TEST(Layer, RemovingTheLastReferenceThroughTheTreeIsSafe) {
  auto parent = std::make_shared<Layer>();
  std::weak_ptr<Layer> weak;
  {
    auto child = std::make_shared<Layer>();
    weak = child;
    parent->addSublayer(child);
  }
  // The parent's list holds the only other reference; the temporary from lock keeps the child
  // alive through the call, and when it ends the child is gone.
  weak.lock()->removeFromSuperlayer();
  EXPECT_TRUE(weak.expired());
}

class CountingLayer : public Layer {
 public:
  int layouts = 0;

 protected:
  void layoutSublayers() override { ++layouts; }
};

TEST(Layer, OnlyAChangeOfSizeAsksForLayout) {
  auto layer = std::make_shared<CountingLayer>();
  layer->setFrame({0, 0, 10, 10});
  // Setting a frame of a new size is one layout.
  EXPECT_EQ(layer->layouts, 1);
  layer->setFrame({5, 5, 10, 10});
  layer->setPosition({1, 1});
  // Moving the frame or setting the position keeps the 10x10 size, so neither asks for layout.
  EXPECT_EQ(layer->layouts, 1);
  layer->setBounds({0, 0, 11, 10});
  EXPECT_EQ(layer->layouts, 2);
}

}  // namespace
}  // namespace korvo::platform
