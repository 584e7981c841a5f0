// A card that shows a live layer tree rendered by another process: the card
// hosts a coordination context of its own, and inside it a layer host pointed
// at the producer's context id, stretched to the card. The private classes it
// needs are looked up by name, so their absence fails the card, not the addon.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "apps/desktop/native/pipdeck/korvo_hosted_pip_attachment.h"
#include "platform/class_registry/object.h"

namespace korvo::pipdeck {

class KorvoRemoteHostedPIPAttachment final : public KorvoHostedPIPAttachment {
 public:
  // A ready card inside `parentLayer`, or null when a private class or
  // selector is missing or a context cannot be made; a failed card leaves no
  // layer behind.
  static std::shared_ptr<KorvoRemoteHostedPIPAttachment> initWithParentLayer(
      platform::Layer& parentLayer, const platform::Rect& frame, std::uint32_t contextID,
      platform::Size sourceSize);
  ~KorvoRemoteHostedPIPAttachment() override = default;

  // Shows the producer context `contextID` in place of the current one;
  // false, with nothing changed, when no layer host can be made.
  bool attachContextID(std::uint32_t contextID);
  // Takes a new producer size, and with `replaceContext` a new producer
  // context, in one flushed transaction.
  bool prepareContextID(std::uint32_t contextID, platform::Size size, bool replaceContext);

  void setPresentationFrame(const platform::Rect& frame) override;
  void detach() override;

  std::int32_t sourceProcessIdentifier = 0;
  std::shared_ptr<platform::Layer> coordinationRootLayer;
  platform::ObjectRef coordinationContext;
  platform::ObjectRef outerHostLayer;     // a layer host: an Object that is a Layer
  platform::ObjectRef producerHostLayer;  // likewise; null until a producer is attached
  platform::Size committedProducerSize;

 private:
  KorvoRemoteHostedPIPAttachment() = default;
};

}  // namespace korvo::pipdeck
