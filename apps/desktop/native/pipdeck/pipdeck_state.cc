/*
 * Carries out each script call on the main thread against one host and a registry of providers
 * keyed by resource id. EnsurePipdeckStarted builds the host, registers the bundled providers and
 * then the browser-use provider, and stores the host and registry only after that, so a failed
 * start leaves gHost null. Most calls return early while gHost is null, but startProvider starts
 * the host first. stopHost stops every provider before the host and clears the registry, so a
 * later start rebuilds both.
 */
#include "apps/desktop/native/pipdeck/pipdeck_state.h"

#include <utility>

#include "apps/desktop/native/pipdeck/card_picture.h"
#include "apps/desktop/native/pipdeck/korvo_browser_use_presentation_provider.h"
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "platform/window_server/view.h"

namespace korvo::pipdeck {
namespace {

// An absent or empty label keeps the current text, so configureHost can carry only the labels that
// change.
void replaceLabel(std::string& label, const std::optional<std::string>& given) {
  if (given && !given->empty()) label = *given;
}

}  // namespace

PipdeckState::PipdeckState(BundledProvidersFactory bundledProviders, HostReports reports,
                           platform::RunLoop& loop)
    : bundledProviders_(std::move(bundledProviders)), reports_(std::move(reports)), loop_(loop) {}

HostedPresentationStatus PipdeckState::EnsurePipdeckStarted() {
  // Returns before making anything, so a second start keeps the running host and its providers.
  if (gHost) return HostedPresentationStatus::alreadyStarted();
  auto host = KorvoRemoteHostedPIPHost::create(loop_, reports_);
  // Without a factory the registry is built from an empty list.
  auto registry = registerBundledProviders(bundledProviders_ ? bundledProviders_(host)
                                                             : HostedPresentationProviderList{});
  if (!registry) {
    // This host was never stored, so nothing else would stop it.
    host->stopHost();
    return HostedPresentationStatus::unavailable(kInvalidProviderRegistry);
  }
  // A browser-use provider that breaks the rules is left out, not fatal.
  registerHostedPresentationProvider(*registry, std::make_shared<KorvoBrowserUsePresentationProvider>(host));
  // Stored only after registration succeeded, so a non-null gHost always comes with its registry.
  gHost = std::move(host);
  gProvidersByResourceID = std::move(*registry);
  return HostedPresentationStatus::started();
}

void PipdeckState::stopHost() {
  // Providers are stopped while the host they were made with is still running.
  for (const auto& [resourceID, provider] : gProvidersByResourceID) provider->stopProvider();
  gProvidersByResourceID.clear();
  // std::exchange clears gHost first and stops the old host only when there was one, which makes a
  // second stopHost do nothing.
  if (const auto host = std::exchange(gHost, nullptr)) host->stopHost();
}

HostedPresentationStatus PipdeckState::startProvider(const std::string& resourceID) {
  const HostedPresentationStatus start = EnsurePipdeckStarted();
  // Only an unavailable start is passed on; started and alreadyStarted both go on to the lookup.
  if (start.state == "unavailable") return start;
  const auto provider = gProvidersByResourceID.find(resourceID);
  // An id with no registered provider answers the same unsupported status the binding uses for a
  // missing id.
  if (provider == gProvidersByResourceID.end()) return HostedPresentationStatus::unavailable(kUnsupportedProvider);
  return provider->second->startProvider();
}

void PipdeckState::stopProvider(const std::string& resourceID) {
  // While stopped the registry is empty, so every id does nothing.
  if (const auto provider = gProvidersByResourceID.find(resourceID); provider != gProvidersByResourceID.end()) {
    provider->second->stopProvider();
  }
}

HostedPresentationStatus PipdeckState::getProviderStatus(const std::string& resourceID) const {
  const auto provider = gProvidersByResourceID.find(resourceID);
  // Only the registry is read, so while stopped every id answers unsupported.
  return provider == gProvidersByResourceID.end() ? unsupportedProviderStatus() : provider->second->status();
}

void PipdeckState::configureHost(const HostLabels& labels) {
  if (!gHost) return;
  replaceLabel(gHost->closeTurnLabel, labels.closeTurnLabel);
  replaceLabel(gHost->moreLabel, labels.moreLabel);
  replaceLabel(gHost->hideLabel, labels.hideLabel);
  replaceLabel(gHost->hideCurrentSessionLabel, labels.hideCurrentSessionLabel);
  replaceLabel(gHost->hideAllSessionsLabel, labels.hideAllSessionsLabel);
  if (gHost->contentView) gHost->contentView->refreshHoverOverlayFrame();
}

void PipdeckState::updatePresentationLayout(const PresentationLayoutUpdate& update) {
  if (!gHost) return;
  // Script passes the handle as bytes: only a live view's handle names a view.
  const auto ownerView = platform::View::fromNativeHandle(update.ownerNativeHandle);
  // A handle that names no live view drops the whole update, the hidden turn included.
  if (!ownerView) return;
  gHost->setHiddenTurnForSessionID(update.sessionID, update.hiddenTurnID);
  gHost->updatePresentationLayoutForSessionID(update.sessionID, ownerView, update.viewport, update.zoomFactor,
                                              update.visible, update.reducedMotion);
}

void PipdeckState::clearPresentationLayout(const std::string& sessionID) {
  if (gHost) gHost->clearPresentationLayoutForSessionID(sessionID);
}

void PipdeckState::setSessionHidden(const std::string& sessionID, bool hidden) {
  if (gHost) gHost->setSessionHidden(sessionID, hidden);
}

void PipdeckState::setMenuOpen(const std::string& sessionID, bool open) {
  // Menu state belongs to the active session only; calls for any other session are ignored.
  if (!gHost || sessionID != gHost->activeSessionID) return;
  const auto& view = gHost->contentView;
  if (!view) return;
  // While hover is suppressed the menu is forced closed whatever `open` says, and script is told
  // to dismiss a menu it asked to open.
  if (view->isHoverSuppressed()) {
    view->menuOpen = false;
    // The stack is moving: a menu that opens now would point at nothing.
    if (open) gHost->emitHostAction(sessionID, "dismissMenu", "", "", 0, 0);
    view->resetHoverOverlay();
    return;
  }
  view->menuOpen = open;
  // Only closing reconciles hover; opening sets the flag alone.
  if (!open) view->reconcileHoverAfterMotion();
}

bool PipdeckState::upsertBitmapPresentation(const BitmapPresentation& bitmap) {
  if (!gHost) return false;
  const auto provider = gProvidersByResourceID.find(KorvoBrowserUsePresentationProvider::kResourceID);
  // Bitmaps are taken only while the browser-use provider is registered and reports "connected".
  if (provider == gProvidersByResourceID.end() || provider->second->status().state != "connected") return false;
  const auto picture = decodeCardPicture(bitmap.bitmap);
  // A bitmap that does not decode answers false without touching the host.
  return picture &&
         gHost->upsertBitmapPresentation(bitmap.presentationID, bitmap.sessionID, bitmap.turnID, picture,
                                         bitmap.revision);
}

bool PipdeckState::removeBitmapPresentation(const std::string& presentationID) {
  // False while stopped; otherwise the host's own answer.
  return gHost && gHost->removeBitmapPresentation(presentationID);
}

}  // namespace korvo::pipdeck
