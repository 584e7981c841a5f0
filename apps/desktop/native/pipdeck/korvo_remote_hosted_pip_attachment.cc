/*
 * Builds a card that shows another process's layer tree through two nested layer hosts. The card's
 * own coordination context renders coordinationRootLayer, and the outer host, clipped to the
 * rounded corner inside the surface layer, shows that context. Inside that root, a producer host
 * shows the producer's context id. Private classes and selectors are resolved by name at run time,
 * and a missing one makes creation or attachment fail. setPresentationFrame keeps every host sized
 * to the card and scales the producer's committed size to fill it.
 */
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_attachment.h"

#include "apps/desktop/native/pipdeck/korvo_pip_surface_layer.h"
#include "platform/class_registry/class_registry.h"
#include "platform/layer_tree/remote_layer_selectors.h"
#include "platform/layer_tree/transaction.h"
#include "platform/window_server/window_server.h"

namespace korvo::pipdeck {
namespace {

using platform::Layer;
using platform::ObjectRef;
using platform::ScopedTransaction;

// The private names, which nothing checks before run time.
constexpr std::string_view kLayerHostClass = "CALayerHost";
constexpr std::string_view kContextClass = "CAContext";
constexpr std::string_view kContextFactory = "contextWithCGSConnection:options:";
constexpr std::string_view kContextId = "contextId";
constexpr std::string_view kSetContextId = "setContextId:";
constexpr std::string_view kSetLayer = "setLayer:";

// A layer host's layer side; null for an instance that is no layer.
std::shared_ptr<Layer> layerOf(const ObjectRef& object) {
  return std::dynamic_pointer_cast<Layer>(object);
}

ObjectRef makeLayerHost() {
  const platform::ClassRef cls = platform::lookUpClass(kLayerHostClass);
  ObjectRef host = cls ? cls->makeInstance() : nullptr;
  // A class that exists but yields a non-layer instance counts as missing, so callers can rely on
  // layerOf of the result being non-null.
  return layerOf(host) ? host : nullptr;
}

void setContextLayer(const ObjectRef& context, std::shared_ptr<Layer> layer) {
  if (!context) return;
  if (auto setLayer = context->method<platform::SetLayerSelector>(kSetLayer)) setLayer(std::move(layer));
}

}  // namespace

std::shared_ptr<KorvoRemoteHostedPIPAttachment> KorvoRemoteHostedPIPAttachment::initWithParentLayer(
    Layer& parentLayer, const platform::Rect& frame, std::uint32_t contextID,
    platform::Size sourceSize) {
  std::shared_ptr<KorvoRemoteHostedPIPAttachment> card(new KorvoRemoteHostedPIPAttachment());
  if (const platform::ClassRef contextClass = platform::lookUpClass(kContextClass)) {
    if (auto factory = contextClass->classMethod<platform::ContextWithConnectionSelector>(kContextFactory)) {
      card->coordinationContext = factory(platform::CGSMainConnectionID(), {});
    }
  }
  card->outerHostLayer = makeLayerHost();
  // Both the context and the outer host are required, and this return happens before any layer has
  // been added to parentLayer.
  if (!card->coordinationContext || !card->outerHostLayer) return nullptr;

  card->rootLayer = std::make_shared<KorvoPIPSurfaceLayer>();
  const auto outer = layerOf(card->outerHostLayer);
  outer->setMasksToBounds(true);
  outer->setCornerRadius(KorvoPIPSurfaceLayer::kCornerRadius);
  card->coordinationRootLayer = std::make_shared<Layer>();
  card->coordinationRootLayer->setMasksToBounds(true);
  card->committedProducerSize = sourceSize;
  {
    // One transaction, so the outer host's context id, the context's root layer and the card's
    // insertion into the parent take effect together.
    ScopedTransaction transaction;
    std::uint32_t coordinationID = 0;
    if (auto contextId = card->coordinationContext->method<platform::ContextIdSelector>(kContextId)) {
      coordinationID = contextId();
    }
    if (auto setContextId = card->outerHostLayer->method<platform::SetContextIdSelector>(kSetContextId)) {
      setContextId(coordinationID);
    }
    card->rootLayer->addSublayer(outer);
    setContextLayer(card->coordinationContext, card->coordinationRootLayer);
    parentLayer.addSublayer(card->rootLayer);
  }
  if (!card->attachContextID(contextID)) {
    // Nothing of a card that never was stays in the panel.
    card->detach();
    return nullptr;
  }
  // The frame is set last, once a producer host exists, so the first layout already scales the
  // producer.
  card->setPresentationFrame(frame);
  return card;
}

bool KorvoRemoteHostedPIPAttachment::attachContextID(std::uint32_t contextID) {
  const ObjectRef host = makeLayerHost();
  if (!host) return false;
  const auto setContextId = host->method<platform::SetContextIdSelector>(kSetContextId);
  if (!setContextId) return false;
  setContextId(contextID);
  // The new host is added before the old one is removed. When the earlier checks fail, the
  // previous producer stays untouched.
  coordinationRootLayer->addSublayer(layerOf(host));
  if (const auto old = layerOf(producerHostLayer)) old->removeFromSuperlayer();
  producerHostLayer = host;
  return true;
}

bool KorvoRemoteHostedPIPAttachment::prepareContextID(std::uint32_t contextID, platform::Size size,
                                                      bool replaceContext) {
  // Actions are disabled so the resize and any swap jump into place instead of animating.
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  if (replaceContext && !attachContextID(contextID)) {
    // The transaction is committed even on failure, so begin and commit stay balanced; the old
    // size is kept.
    platform::Transaction::commit();
    return false;
  }
  committedProducerSize = size;
  // Re-applying the current frame rescales the producer to the newly committed size.
  setPresentationFrame(rootLayer->frame());
  platform::Transaction::commit();
  platform::Transaction::flush();
  return true;
}

void KorvoRemoteHostedPIPAttachment::setPresentationFrame(const platform::Rect& frame) {
  rootLayer->setFrame(frame);
  const platform::Rect bounds = rootLayer->bounds();
  layerOf(outerHostLayer)->setFrame(bounds);
  coordinationRootLayer->setFrame(bounds);
  const auto producer = layerOf(producerHostLayer);
  // Without a producer, or with a zero or negative committed size, there is nothing to scale, and
  // the divisions below are avoided.
  if (!producer || committedProducerSize.width <= 0 || committedProducerSize.height <= 0) return;
  producer->setBounds({{0, 0}, committedProducerSize});
  producer->setPosition(coordinationRootLayer->bounds().center());
  // The producer keeps its own size as its bounds, is centred, and is scaled on each axis to fill
  // the card. For example, a 1280 x 800 producer in a 320 x 200 card gets a scale of 0.25 x 0.25.
  // When the aspect ratios differ, the two axes scale differently.
  producer->setTransform(platform::Transform3D::makeScale(
      bounds.width() / committedProducerSize.width, bounds.height() / committedProducerSize.height, 1));
}

void KorvoRemoteHostedPIPAttachment::detach() {
  ScopedTransaction transaction;
  // Clearing the context's layer first stops it rendering the coordination root before the hosts
  // come off their parents.
  setContextLayer(coordinationContext, nullptr);
  if (const auto producer = layerOf(producerHostLayer)) producer->removeFromSuperlayer();
  layerOf(outerHostLayer)->removeFromSuperlayer();
  rootLayer->removeFromSuperlayer();
}

}  // namespace korvo::pipdeck
