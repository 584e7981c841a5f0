// The host's panel: made once, on the first card, with its content view.
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"

namespace korvo::pipdeck {

namespace {

constexpr platform::Rect kPanelContentRect{0, 0, 240, 167};
// The title that marks the panel as a window to leave out of screen captures.
constexpr char kCaptureExcludedTitle[] = "KorvoPipdeck.captureExcluded.v1";

}  // namespace

void KorvoRemoteHostedPIPHost::ensurePanel() {
  if (panel) return;
  panel = std::make_shared<KorvoHostedPresentationPanel>(
      kPanelContentRect, platform::window_style::kNonactivatingPanel, platform::BackingStoreType::kBuffered,
      false);
  panel->setLevel(0);
  panel->setTitle(kCaptureExcludedTitle);
  panel->setOpaque(false);
  panel->setBackgroundColor(platform::Color::clear());
  panel->setHasShadow(false);  // the cards cast their own
  panel->setAcceptsMouseMovedEvents(true);
  panel->setHidesOnDeactivate(false);
  panel->setMovableByWindowBackground(false);
  panel->setMovable(false);
  panel->setCollectionBehavior(platform::collection_behavior::kFullScreenAuxiliary);

  contentView = std::make_shared<KorvoPIPContentView>(kPanelContentRect);
  contentView->pipHost = weak_from_this();
  contentView->setWantsLayer(true);
  const auto& layer = contentView->layer();
  layer->setBackgroundColor(platform::Color::clear());
  layer->setCornerRadius(0);
  layer->setMasksToBounds(false);  // card shadows reach past the cards
  panel->setContentView(contentView);
}

}  // namespace korvo::pipdeck
