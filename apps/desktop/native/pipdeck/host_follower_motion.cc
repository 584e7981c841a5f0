// Follower motion on the host's side: the panel grows by the follower margin
// while the stack is dragged and shrinks back after, without any card moving
// on screen, and the cards take their trailing offsets.
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/layer_tree/transaction.h"

namespace korvo::pipdeck {

using platform::Point;
using platform::Rect;

namespace {
// The margin added on each side of the panel while followers trail the dragged stack.
constexpr double kEnlargement = KorvoPIPFollowerMotionModel::kPanelEnlargement;
}  // namespace

// Follower motion starts only if it is not already active, at least two cards are in the order and
// a panel exists. Negative insets grow the frame, so a margin m turns a 240×167 panel into
// (240+2m)×(167+2m), with its origin moved by −m on each axis.
void KorvoRemoteHostedPIPHost::beginFollowerMotion() {
  applyWaitingLayout();
  if (followerMotion.isActive() || presentationOrder.size() <= 1 || !panel) return;
  followerMotion.begin();
  rebasePanelToFrame(panel->frame().insetBy(-kEnlargement, -kEnlargement), true);
}

void KorvoRemoteHostedPIPHost::endFollowerMotion() {
  applyWaitingLayout();
  if (!followerMotion.isActive() || !panel) return;
  // Shrinks the panel by the same margin. Trailing offsets are not kept, so the cards return to
  // their base frames.
  rebasePanelToFrame(panel->frame().insetBy(kEnlargement, kEnlargement), false);
  followerMotion.reset();
}

// `shift` is the old origin minus the new one. Growing by 10 gives a shift of (10, 10), so each
// base frame moves 10 inward within the panel and stays at the same place on screen.
void KorvoRemoteHostedPIPHost::rebasePanelToFrame(const Rect& frame, bool preservingFollowerOffsets) {
  applyWaitingLayout();
  if (!panel) return;
  const Point shift = panel->frame().origin - frame.origin;
  // Screen updates are held until the flush below, so the new panel frame and the moved card
  // origins appear together.
  panel->disableScreenUpdatesUntilFlush();
  {
    platform::ScopedTransaction transaction;
    for (const auto& key : presentationOrder) {
      const auto card = attachments.find(key);
      const auto base = basePresentationFrames.find(key);
      if (card == attachments.end() || base == basePresentationFrames.end()) continue;
      base->second = base->second.offsetBy(shift.x, shift.y);
      const Point offset = preservingFollowerOffsets ? followerMotion.offsetForPresentationID(key) : Point{};
      card->second->setPresentationOrigin(base->second.origin + offset);
    }
    panel->setFrame(frame, false);
  }
  platform::Transaction::flush();
  if (contentView) {
    contentView->refreshHoverOverlayFrame();
    contentView->resetCursorRects();
  }
}

// Places each card at its base origin plus its current trailing offset. The base frames themselves
// are left unchanged.
void KorvoRemoteHostedPIPHost::applyFollowerOffsets() {
  applyWaitingLayout();
  {
    platform::ScopedTransaction transaction;
    for (const auto& key : presentationOrder) {
      const auto card = attachments.find(key);
      const auto base = basePresentationFrames.find(key);
      if (card == attachments.end() || base == basePresentationFrames.end()) continue;
      card->second->setPresentationOrigin(base->second.origin + followerMotion.offsetForPresentationID(key));
    }
  }
  if (contentView) contentView->refreshHoverOverlayFrame();
}

}  // namespace korvo::pipdeck
