// A card on the panel: it owns the card's layers inside the content view's
// layer and knows which presentation, provider, session and turn it shows.
// Made, moved and detached by the host on the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/geometry/geometry.h"
#include "platform/layer_tree/layer.h"

namespace korvo::pipdeck {

class KorvoHostedPIPAttachment {
 public:
  virtual ~KorvoHostedPIPAttachment() = default;

  // Places and sizes the card, in the content view's layer coordinates.
  virtual void setPresentationFrame(const platform::Rect& frame) = 0;
  // Moves the card, keeping its size.
  void setPresentationOrigin(platform::Point origin) {
    rootLayer->setFrame({origin, rootLayer->frame().size});
  }
  // Takes every layer of the card out of its parent.
  virtual void detach() = 0;

  std::string presentationID;
  std::string providerID;
  std::string sessionID;
  std::string turnID;
  bool presentationActive = false;
  std::shared_ptr<platform::Layer> rootLayer;  // the card's KorvoPIPSurfaceLayer
  platform::Size displaySize;                 // the card size the host chose

 protected:
  KorvoHostedPIPAttachment() = default;
};

}  // namespace korvo::pipdeck
