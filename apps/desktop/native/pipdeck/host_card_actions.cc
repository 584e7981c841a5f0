// What gestures on the cards ask of the host: a click brings a card to the
// front or its source forward, a drag first brings its card to the front,
// and the hover chrome's buttons hide a card's turn or open the card menu.
#include <algorithm>

#include "apps/desktop/native/pipdeck/computer_use_application.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_bitmap_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/layer_tree/transaction.h"
#include "platform/window_server/application.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"
#include "platform/workspace/running_application.h"

namespace korvo::pipdeck {
namespace {

// Brings the computer-use application running as `processIdentifier`
// forward. The id comes from the provider's peer, so it brings forward that
// application only, never any other process the id may name.
void activateComputerUseApplication(std::int32_t processIdentifier) {
  if (processIdentifier <= 0) return;
  const auto application = platform::RunningApplication::runningApplicationWithProcessIdentifier(processIdentifier);
  if (!application || application->isTerminated() ||
      std::find(kComputerUseBundleIdentifiers.begin(), kComputerUseBundleIdentifiers.end(),
                application->bundleIdentifier()) == kComputerUseBundleIdentifiers.end()) {
    return;
  }
  platform::Application::shared().yieldActivationToApplication(processIdentifier);
  application->activateWithOptions(platform::kActivateAllWindows);
}

}  // namespace

bool KorvoRemoteHostedPIPHost::bringToFront(const std::string& key) {
  if (!presentationOrder.contains(key) || presentationOrder.back() == key) return false;
  presentationOrder.push_back(key);
  return true;
}

void KorvoRemoteHostedPIPHost::handleClickPresentationID(const std::string& key) {
  applyWaitingLayout();
  if (!attachments.contains(key)) return;
  if (!bringToFront(key)) {
    activateSourceApplicationForPresentationID(key);
    return;
  }
  applyLayout(activeLayout(), true);
}

void KorvoRemoteHostedPIPHost::promotePresentationForDraggingID(const std::string& key) {
  applyWaitingLayout();
  if (!attachments.contains(key) || !bringToFront(key)) return;
  {
    platform::ScopedTransaction transaction;
    double z = 0;
    for (const std::string& ordered : presentationOrder) {
      if (const auto root = rootLayerForPresentationID(ordered)) root->setZPosition(z);
      ++z;
    }
  }
  if (contentView) {
    contentView->refreshHoverOverlayFrame();
    contentView->resetCursorRects();
  }
}

void KorvoRemoteHostedPIPHost::activateSourceApplicationForPresentationID(const std::string& key) {
  const auto card = attachments.find(key);
  if (card == attachments.end()) return;
  if (dynamic_cast<const KorvoHostedBitmapAttachment*>(card->second.get()) != nullptr) {
    emitHostAction(card->second->sessionID, "", card->second->presentationID, "", 0, 0);
  } else if (const auto* remote = dynamic_cast<const KorvoRemoteHostedPIPAttachment*>(card->second.get())) {
    activateComputerUseApplication(remote->sourceProcessIdentifier);
  }
}

void KorvoRemoteHostedPIPHost::closeTurnForPresentationID(const std::string& key) {
  const auto card = attachments.find(key);
  if (card == attachments.end()) return;
  const KorvoHostedPIPAttachment& attachment = *card->second;
  if (attachment.sessionID != activeSessionID || attachment.turnID.empty()) return;
  emitHostAction(attachment.sessionID, "turn", "", attachment.turnID, 0, 0);
}

void KorvoRemoteHostedPIPHost::showHideMenuForPresentationID(const std::string& key,
                                                             const platform::View& view,
                                                             platform::Point point) {
  if (!attachments.contains(key) || activeSessionID.empty()) return;
  platform::Point anchor = view.convertPointToWindow(point);
  if (const platform::Window* window = view.window()) anchor = window->convertPointToScreen(anchor);
  const auto& screens = platform::screens();
  const double primaryTop = screens.empty() ? 0 : screens.front().frame.maxY();
  if (contentView) contentView->menuOpen = true;
  // The script side places its menu from the top-left of the primary screen.
  emitHostAction(activeSessionID, "menu", "", "", anchor.x, primaryTop - anchor.y);
}

}  // namespace korvo::pipdeck
