// The two kinds of card: geometry, revisions, and every way the private
// remote-layer classes can be missing.
#include <gtest/gtest.h>

#include "apps/desktop/native/pipdeck/korvo_hosted_bitmap_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_pip_surface_layer.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_attachment.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/class_registry/class_registry.h"
#include "platform/layer_tree/remote_layer_selectors.h"
#include "platform/layer_tree/remote_layers.h"
#include "platform/layer_tree/testing/layer_tree_testing.h"

namespace korvo::pipdeck::testing {
namespace {

using platform::Layer;
using platform::LayerHost;
using platform::RemoteContext;
using platform::testing::RemoteLayerClassOverride;

// A producer's context, as the computer-use app would publish it.
struct Producer {
  // Built through the same class registry that RemoteLayerClassOverride patches.
  platform::ObjectRef context = platform::lookUpClass("CAContext")
                                    ->classMethod<platform::ContextWithConnectionSelector>(
                                        "contextWithCGSConnection:options:")(1, {});
  std::shared_ptr<Layer> root = std::make_shared<Layer>();
  // A host given this context id displays this root, and the tests compare hostedLayer() against
  // it.
  Producer() { static_cast<RemoteContext&>(*context).setLayer(root); }
  std::uint32_t id() const { return static_cast<RemoteContext&>(*context).contextId(); }
};

// dynamic_pointer_cast gives null when the object is not a LayerHost.
std::shared_ptr<LayerHost> hostOf(const platform::ObjectRef& object) {
  return std::dynamic_pointer_cast<LayerHost>(object);
}

TEST(BitmapAttachment, FitsAndCentresThePictureOnTheCard) {
  auto parent = std::make_shared<Layer>();
  // The source is fitted into the card by the smaller of the two scales and centred in the card's
  // own coordinates. 1000x1000 into 360x202.5 scales by 0.2025 to 202.5 square, at x (360-202.5)/2
  // = 78.75. 100x400 into 140x280 scales by 0.7 to 70x280 at x 35. 400x100 into 280x280 gives
  // 280x70 at y 105.
  const struct {
    Size source;
    Rect frame;
    Rect contents;
  } cases[] = {
      {{1000, 1000}, {0, 0, 360, 202.5}, {78.75, 0, 202.5, 202.5}},
      {{1920, 1080}, {10, 20, 360, 202.5}, {0, 0, 360, 202.5}},
      {{100, 400}, {0, 0, 140, 280}, {35, 0, 70, 280}},
      {{400, 100}, {0, 0, 280, 280}, {0, 105, 280, 70}},
  };
  for (const auto& c : cases) {
    // The geometry follows the given source size, not the 4x4 picture's size. The 1920x1080 source
    // has the card's shape and fills it, and the card's 10,20 origin moves only the root.
    auto card = KorvoHostedBitmapAttachment::initWithParentLayer(*parent, c.frame, pictureOf(4, 4), c.source);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->rootLayer->frame(), c.frame);
    EXPECT_EQ(card->contentsLayer->frame(), c.contents) << c.source.width << "x" << c.source.height;
    EXPECT_EQ(card->contentsLayer->contentsGravity(), platform::ContentsGravity::kResizeAspect);
    // Detaching each card keeps roots from piling up on the shared parent.
    card->detach();
  }
}

TEST(BitmapAttachment, ASourceWithoutAreaKeepsThePreviousContentGeometry) {
  auto parent = std::make_shared<Layer>();
  auto card = KorvoHostedBitmapAttachment::initWithParentLayer(*parent, {0, 0, 360, 202.5}, pictureOf(4, 4),
                                                               {1000, 1000});
  // A zero-width source is still accepted. The contents then span the whole card rather than the
  // 202.5 square the 1000x1000 source gave, and they follow the next frame change.
  ASSERT_TRUE(card->updateImage(pictureOf(4, 4), {0, 500}, 1));
  EXPECT_EQ(card->contentsLayer->frame(), Rect(0, 0, 360, 202.5));
  card->setPresentationFrame({0, 0, 100, 50});
  EXPECT_EQ(card->contentsLayer->frame(), Rect(0, 0, 100, 50));
}

TEST(BitmapAttachment, RevisionsMoveForwardOrRestartAtZero) {
  auto parent = std::make_shared<Layer>();
  auto card = KorvoHostedBitmapAttachment::initWithParentLayer(*parent, {0, 0, 100, 100}, pictureOf(4, 4),
                                                               {4, 4});
  // As the steps trace it, a revision is taken when it is above the stored one or exactly 0. So 7
  // after 7, or 6 after 7, is refused, 0 restarts the count, and after UINT64_MAX only 0 is taken.
  const struct {
    std::uint64_t revision;
    bool accepted;
    std::uint64_t stored;
  } steps[] = {
      {7, true, 7}, {7, false, 7}, {6, false, 7}, {0, true, 0}, {1, true, 1},
      {UINT64_MAX, true, UINT64_MAX}, {UINT64_MAX, false, UINT64_MAX}, {0, true, 0},
  };
  for (const auto& step : steps) {
    // Each step gets a new picture, so matching contents show that the accepted push replaced the
    // last one.
    const auto picture = pictureOf(8, 2);
    EXPECT_EQ(card->updateImage(picture, {8, 2}, step.revision), step.accepted) << step.revision;
    EXPECT_EQ(card->revision, step.stored);
    if (step.accepted) {
      EXPECT_EQ(card->contentsLayer->contents(), picture->bitmap());
    }
  }
}

TEST(BitmapAttachment, AnImageWithoutAreaIsRefusedBeforeItsRevisionIsTaken) {
  auto parent = std::make_shared<Layer>();
  const auto first = pictureOf(4, 4);
  auto card = KorvoHostedBitmapAttachment::initWithParentLayer(*parent, {0, 0, 100, 100}, first, {4, 4});
  // Only a document image lacks a bitmap, and it has no size either.
  const auto document = platform::Image::withData({'<', 's', 'v', 'g', '>'});
  // The refused push does not take revision 5; the stored revision stays 0.
  EXPECT_FALSE(card->updateImage(document, {4, 4}, 5));
  EXPECT_EQ(card->revision, 0u);
  EXPECT_FALSE(card->updateImage(nullptr, {4, 4}, 5));
  EXPECT_EQ(card->contentsLayer->contents(), first->bitmap());
}

TEST(BitmapAttachment, AnImageWithoutBitmapMakesNoCardAndLeavesNoLayer) {
  auto parent = std::make_shared<Layer>();
  // Creation refuses an image without a bitmap, and the empty sublayer list shows no root is left
  // behind.
  EXPECT_EQ(KorvoHostedBitmapAttachment::initWithParentLayer(
                *parent, {0, 0, 10, 10}, platform::Image::withData({'x'}), {4, 4}),
            nullptr);
  EXPECT_TRUE(parent->sublayers().empty());
}

TEST(BitmapAttachment, DetachClearsThePictureAndLeavesNoLayer) {
  auto parent = std::make_shared<Layer>();
  auto card = KorvoHostedBitmapAttachment::initWithParentLayer(*parent, {0, 0, 10, 10}, pictureOf(4, 4), {4, 4});
  ASSERT_EQ(parent->sublayers().size(), 1u);
  // Detach takes the root out of the parent, empties the contents and unparents the contents
  // layer. The card object stays readable for these checks.
  card->detach();
  EXPECT_TRUE(parent->sublayers().empty());
  EXPECT_EQ(card->contentsLayer->contents(), nullptr);
  EXPECT_EQ(card->contentsLayer->superlayer(), nullptr);
}

TEST(RemoteAttachment, HostsItsOwnContextAndStretchesTheProducerToTheCard) {
  auto parent = std::make_shared<Layer>();
  Producer producer;
  auto card = KorvoRemoteHostedPIPAttachment::initWithParentLayer(*parent, {10, 20, 360, 202.5},
                                                                  producer.id(), {1920, 1080});
  ASSERT_NE(card, nullptr);
  // content view layer -> surface -> outer host -> (coordination context) -> producer host.
  ASSERT_EQ(parent->sublayers().size(), 1u);
  EXPECT_EQ(parent->sublayers()[0], card->rootLayer);
  // The outer host shows the card's own coordination context, clips to its bounds and rounds its
  // corners by 20, so the producer is cut to the card's shape.
  const auto outer = hostOf(card->outerHostLayer);
  EXPECT_EQ(outer->superlayer(), card->rootLayer.get());
  EXPECT_EQ(outer->hostedLayer(), card->coordinationRootLayer);
  EXPECT_TRUE(outer->masksToBounds());
  EXPECT_EQ(outer->cornerRadius(), 20);
  const auto inner = hostOf(card->producerHostLayer);
  EXPECT_EQ(inner->superlayer(), card->coordinationRootLayer.get());
  EXPECT_EQ(inner->hostedLayer(), producer.root);

  // Every layer below the root is at the origin, because they are placed in the root's coordinates
  // while the root sits at 10,20.
  EXPECT_EQ(outer->frame(), Rect(0, 0, 360, 202.5));
  EXPECT_EQ(card->coordinationRootLayer->frame(), Rect(0, 0, 360, 202.5));
  // The producer host keeps the producer's 1920x1080 bounds and is scaled by 360/1920 = 202.5/1080
  // = 0.1875, which brings its frame to 360x202.5.
  EXPECT_EQ(inner->bounds(), Rect(0, 0, 1920, 1080));
  EXPECT_EQ(inner->transform(), platform::Transform3D::makeScale(0.1875, 0.1875, 1));
  EXPECT_EQ(inner->frame(), Rect(0, 0, 360, 202.5));
}

TEST(RemoteAttachment, PrepareRescalesAndOnReplaceSwapsTheProducer) {
  auto parent = std::make_shared<Layer>();
  Producer first, second;
  auto card = KorvoRemoteHostedPIPAttachment::initWithParentLayer(*parent, {0, 0, 360, 202.5}, first.id(),
                                                                  {1920, 1080});
  const auto flushes = platform::testing::transactionFlushCount();
  const auto firstHost = card->producerHostLayer;
  // Without replace, a prepare only rescales: the first host still shows the first producer, now
  // at 360/720 = 0.5.
  ASSERT_TRUE(card->prepareContextID(second.id(), {720, 405}, false));
  EXPECT_EQ(card->producerHostLayer, firstHost);
  EXPECT_EQ(hostOf(card->producerHostLayer)->hostedLayer(), first.root);
  EXPECT_EQ(hostOf(card->producerHostLayer)->transform(), platform::Transform3D::makeScale(0.5, 0.5, 1));

  // With replace, a new host for the second producer takes the old one's place, and a 360x202.5
  // size gives scale 1.
  ASSERT_TRUE(card->prepareContextID(second.id(), {360, 202.5}, true));
  EXPECT_EQ(hostOf(card->producerHostLayer)->hostedLayer(), second.root);
  EXPECT_EQ(card->coordinationRootLayer->sublayers().size(), 1u);  // the old host is gone
  EXPECT_EQ(hostOf(card->producerHostLayer)->transform(), platform::Transform3D::makeScale(1, 1, 1));
  // The two prepares together flush two transactions.
  EXPECT_EQ(platform::testing::transactionFlushCount() - flushes, 2u);
}

TEST(RemoteAttachment, AFailedReplaceKeepsTheOldProducer) {
  auto parent = std::make_shared<Layer>();
  Producer first, second;
  auto card = KorvoRemoteHostedPIPAttachment::initWithParentLayer(*parent, {0, 0, 360, 202.5}, first.id(),
                                                                  {1920, 1080});
  const auto old = card->producerHostLayer;
  for (const char* selector : {"", "setContextId:"}) {
    // An empty selector removes the whole CALayerHost class, while setContextId: removes only that
    // method.
    RemoteLayerClassOverride broken("CALayerHost", selector);
    EXPECT_FALSE(card->prepareContextID(second.id(), {100, 100}, true)) << selector;
    EXPECT_EQ(card->producerHostLayer, old);
    EXPECT_EQ(hostOf(old)->hostedLayer(), first.root);
    // The requested 100x100 is not committed, so the size stays the one the card was made with.
    EXPECT_EQ(card->committedProducerSize, (Size{1920, 1080}));
  }
}

TEST(RemoteAttachment, AMissingPrivateNameMakesNoCardAndLeavesNoLayer) {
  const struct {
    const char* className;
    const char* selector;  // empty: the whole class is missing
  } cases[] = {
      {"CALayerHost", ""},
      {"CAContext", ""},
      {"CAContext", "contextWithCGSConnection:options:"},
      {"CALayerHost", "setContextId:"},
  };
  // The producer is made before any override, so only the card's own lookups meet the missing
  // names.
  Producer producer;
  for (const auto& c : cases) {
    RemoteLayerClassOverride missing(c.className, c.selector);
    auto parent = std::make_shared<Layer>();
    EXPECT_EQ(KorvoRemoteHostedPIPAttachment::initWithParentLayer(*parent, {0, 0, 360, 202.5},
                                                                  producer.id(), {1920, 1080}),
              nullptr)
        << c.className << " " << c.selector;
    // Creation returned null and left nothing in the parent.
    EXPECT_TRUE(parent->sublayers().empty()) << c.className << " " << c.selector;
  }
}

TEST(RemoteAttachment, ACardStillWorksWhenOnlyTheContextsOwnAnswersAreMissing) {
  // Without "contextId" the outer host shows context 0, and without
  // "setLayer:" the context shows nothing; the card itself is made.
  Producer producer;
  for (const char* selector : {"contextId", "setLayer:"}) {
    RemoteLayerClassOverride partial("CAContext", selector);
    auto parent = std::make_shared<Layer>();
    auto card = KorvoRemoteHostedPIPAttachment::initWithParentLayer(*parent, {0, 0, 360, 202.5},
                                                                    producer.id(), {1920, 1080});
    ASSERT_NE(card, nullptr) << selector;
    EXPECT_EQ(hostOf(card->outerHostLayer)->hostedLayer(), nullptr) << selector;
    card->detach();
  }
}

TEST(RemoteAttachment, DetachLeavesNoLayerAndTheContextNoLayer) {
  auto parent = std::make_shared<Layer>();
  Producer producer;
  auto card = KorvoRemoteHostedPIPAttachment::initWithParentLayer(*parent, {0, 0, 360, 202.5},
                                                                  producer.id(), {1920, 1080});
  card->detach();
  EXPECT_TRUE(parent->sublayers().empty());
  EXPECT_TRUE(card->rootLayer->sublayers().size() == 2u);  // only the surface's own shadow and border
  // Detach also empties the coordination root and takes the root layer off the coordination
  // context.
  EXPECT_TRUE(card->coordinationRootLayer->sublayers().empty());
  EXPECT_EQ(static_cast<RemoteContext&>(*card->coordinationContext).layer(), nullptr);
}

TEST(RemoteAttachment, AZeroProducerSizeSkipsTheScaling) {
  auto parent = std::make_shared<Layer>();
  Producer producer;
  auto card = KorvoRemoteHostedPIPAttachment::initWithParentLayer(*parent, {0, 0, 360, 202.5},
                                                                  producer.id(), {1920, 1080});
  // Context id 0 with a zero-width size is still accepted.
  ASSERT_TRUE(card->prepareContextID(0, {0, 1080}, false));
  EXPECT_EQ(hostOf(card->producerHostLayer)->transform(), platform::Transform3D::makeScale(0.1875, 0.1875, 1));
  card->setPresentationFrame({0, 0, 180, 101.25});
  // Neither the prepare nor the frame change rescales the producer. It stays at 0.1875, where
  // 180/1920 would give 0.09375, while the coordination root still follows the new 180x101.25
  // frame.
  EXPECT_EQ(hostOf(card->producerHostLayer)->transform(), platform::Transform3D::makeScale(0.1875, 0.1875, 1));
  EXPECT_EQ(card->coordinationRootLayer->frame(), Rect(0, 0, 180, 101.25));
}

TEST(SurfaceLayer, DrawsTheWhiteCardWithTwoShadowsAndAnInsideBorder) {
  auto surface = std::make_shared<KorvoPIPSurfaceLayer>();
  EXPECT_EQ(surface->cornerRadius(), 20);
  EXPECT_EQ(surface->backgroundColor(), platform::Color::white(1));
  // The far shadow is on the surface itself. The near shadow sits behind it at z -1, and the
  // border sits above the content at z 900.
  EXPECT_EQ(surface->shadowOpacity(), 0.05f);
  EXPECT_EQ(surface->shadowOffset(), (Size{0, -10}));
  EXPECT_EQ(surface->shadowRadius(), 7.5);
  EXPECT_EQ(surface->nearShadow->zPosition(), -1);
  EXPECT_EQ(surface->nearShadow->shadowOpacity(), 0.04f);
  EXPECT_EQ(surface->nearShadow->shadowOffset(), (Size{0, -4}));
  EXPECT_EQ(surface->nearShadow->shadowRadius(), 3);
  EXPECT_EQ(surface->border->zPosition(), 900);
  EXPECT_EQ(surface->border->fillColor(), std::nullopt);
  EXPECT_EQ(surface->border->strokeColor(), platform::Color::white(0.9019607843137255));
  EXPECT_EQ(surface->border->lineWidth(), 1);

  surface->setFrame({50, 60, 360, 202.5});
  const auto outline = platform::Path::roundedRect({0, 0, 360, 202.5}, 20, 20);
  // After a frame at 50,60, the shadow paths and sublayer frames stay in the surface's own
  // coordinates, so the outline starts at 0,0.
  EXPECT_EQ(surface->shadowPath(), outline);
  EXPECT_EQ(surface->nearShadow->shadowPath(), outline);
  EXPECT_EQ(surface->nearShadow->frame(), Rect(0, 0, 360, 202.5));
  EXPECT_EQ(surface->border->frame(), Rect(0, 0, 360, 202.5));
  // The border path is inset by half its 1-point line: 360-1 = 359, 202.5-1 = 201.5 and radius
  // 20-0.5 = 19.5, which keeps the stroke inside the card's edge.
  EXPECT_EQ(surface->border->path(), platform::Path::roundedRect({0.5, 0.5, 359, 201.5}, 19.5, 19.5));
}

}  // namespace
}  // namespace korvo::pipdeck::testing
