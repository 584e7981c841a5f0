// What the hover chrome's buttons ask of the host: hide a card's turn, open
// the card menu. Both only report to the script side.
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"

namespace korvo::pipdeck {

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
