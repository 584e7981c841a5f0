// Putting cards on the host and taking them off: what a publish, a bitmap
// push, a removal and a provider's removal share.
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"

namespace korvo::pipdeck {

// Builds a card for `key` through `make` on the content view's layer, replacing any card already
// stored under that key, then lays the stack out again or hides the panel. It returns false when
// `make` yields no card, and the replaced card is gone by then. `contentView` and `panel` are both
// used without a null check, so they must already exist.
bool KorvoRemoteHostedPIPHost::placeCard(const std::string& key, const CardIdentity& identity,
                                         const platform::Rect& frame, const CardMaker& make) {
  // The hover is cleared before the old card is detached, so the overlay is never left on a card
  // that has been removed.
  resetHoverIfHovering(key);
  // Dropping the old key from the order means the new card is appended at the end. That is the
  // front of the stack, so a republished card rises to the top.
  if (const auto replaced = attachments.find(key); replaced != attachments.end()) {
    replaced->second->detach();
    attachments.erase(replaced);
    presentationOrder.erase(key);
  }
  const std::shared_ptr<KorvoHostedPIPAttachment> card = make(*contentView->layer());
  if (!card) {
    // The card it replaced may have been its session's last active one.
    noteCardChanged(key);
    emitPresentationActivityChanges();
    return false;
  }
  card->presentationID = identity.presentationID;
  card->providerID = identity.providerID;
  card->sessionID = identity.sessionID;
  card->turnID = identity.turnID;
  card->presentationActive = true;
  card->displaySize = frame.size;
  attachments[key] = card;
  presentationOrder.push_back(key);
  noteCardChanged(key);
  emitPresentationActivityChanges();

  // An unset active session is taken from this card's session, but only if that session has a
  // layout and the layout is visible.
  if (activeSessionID.empty()) {
    const auto layout = presentationLayouts.find(identity.sessionID);
    if (layout != presentationLayouts.end() && layout->second->visible) activeSessionID = identity.sessionID;
  }
  // The panel springs to its new frame only if it already shows. With no active layout, it is
  // ordered out at once, without a fade.
  if (const LayoutRecord layout = activeLayout()) {
    requestLayout(layout, panel->isVisible());
  } else {
    applyWaitingLayout();
    panel->orderOut();
  }
  return true;
}

// Drops every record kept under `key` and updates the session index. It does not reset the hover,
// report activity or lay the cards out; its callers do that.
void KorvoRemoteHostedPIPHost::forgetCard(const std::string& key) {
  if (const auto card = attachments.find(key); card != attachments.end()) {
    card->second->detach();
    attachments.erase(card);
  }
  presentationOrder.erase(key);
  basePresentationFrames.erase(key);
  followerMotion.removePresentationID(key);
  pendingOperations.erase(key);
  noteCardChanged(key);
}

// If cards remain, the active session is laid out again or the panel is hidden. If none remain,
// all motion is stopped and the panel is ordered out. With `unparentPanel`, the follower model is
// also reset and the panel leaves its parent window.
void KorvoRemoteHostedPIPHost::settleAfterRemoval(bool unparentPanel) {
  if (!attachments.empty()) {
    relayoutActiveSessionOrHide();
    return;
  }
  cancelSnapAnimation();
  endFollowerMotion();
  if (unparentPanel) followerMotion.reset();
  if (!panel) return;
  if (platform::Window* parent = panel->parentWindow(); parent != nullptr && unparentPanel) {
    parent->removeChildWindow(*panel);
  }
  panel->orderOut();
}

void KorvoRemoteHostedPIPHost::resetHoverIfHovering(const std::string& key) {
  if (contentView && !key.empty() && contentView->hoveredPresentationID == key) contentView->resetHoverOverlay();
}

void KorvoRemoteHostedPIPHost::removeAllPresentationsForProviderID(
    const std::optional<std::string>& providerID) {
  cancelSnapAnimation();
  endFollowerMotion();
  std::vector<std::string> selected;
  // Keys are gathered first and removed after the walk, so the stored cards do not change while
  // they are being walked.
  forEachStoredCard([&](const std::string& key, const KorvoHostedPIPAttachment& card) {
    // A null `providerID` selects every card, which is how `stopHost` clears the host.
    if (!providerID || card.providerID == *providerID) selected.push_back(key);
  });
  for (const auto& key : selected) resetHoverIfHovering(key);
  for (const auto& key : selected) forgetCard(key);
  emitPresentationActivityChanges();
  settleAfterRemoval(true);
}

}  // namespace korvo::pipdeck
