// The bitmap cards the host app pushes from script: browser-use screenshots,
// made, refreshed and removed under the provider id "browser-use".
#include "apps/desktop/native/pipdeck/korvo_browser_use_presentation_provider.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_bitmap_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"

namespace korvo::pipdeck {

using Provider = KorvoBrowserUsePresentationProvider;

bool KorvoRemoteHostedPIPHost::upsertBitmapPresentation(const std::string& presentationID,
                                                        const std::string& sessionID, const std::string& turnID,
                                                        const std::shared_ptr<const platform::Image>& picture,
                                                        std::uint64_t revision) {
  const auto key = presentationKeyForProviderID(Provider::kProviderID, presentationID);
  if (!key || !picture) return false;
  ensurePanel();
  const platform::Size pixels = picture->size();
  const platform::Rect frame = displayFrameForWidth(pixels.width, pixels.height);

  if (const auto stored = attachments.find(*key); stored != attachments.end()) {
    if (auto* card = dynamic_cast<KorvoHostedBitmapAttachment*>(stored->second.get())) {
      // A refresh keeps the card's place in the stack and reports no activity.
      // Its picture reaches the screen at once, with the cards where the
      // changes before it put them.
      applyWaitingLayout();
      if (!card->updateImage(picture, pixels, revision)) return false;
      card->displaySize = frame.size;
      card->turnID = turnID;
      card->sessionID = sessionID;
      noteCardChanged(*key);
      if (const LayoutRecord layout = activeLayout()) requestLayout(layout, panel->isVisible());
      return true;
    }
  }
  return placeCard(*key, {presentationID, Provider::kProviderID, sessionID, turnID}, frame,
                   [&](platform::Layer& parent) -> std::shared_ptr<KorvoHostedPIPAttachment> {
                     auto card = KorvoHostedBitmapAttachment::initWithParentLayer(parent, frame, picture, pixels);
                     if (card) card->revision = revision;
                     return card;
                   });
}

bool KorvoRemoteHostedPIPHost::removeBitmapPresentation(const std::string& presentationID) {
  const auto key = presentationKeyForProviderID(Provider::kProviderID, presentationID);
  const auto card = key ? attachments.find(*key) : attachments.end();
  if (card == attachments.end() || !dynamic_cast<KorvoHostedBitmapAttachment*>(card->second.get())) return false;
  resetHoverIfHovering(*key);
  forgetCard(*key);
  emitPresentationActivityChanges();
  settleAfterRemoval(false);
  return true;
}

}  // namespace korvo::pipdeck
