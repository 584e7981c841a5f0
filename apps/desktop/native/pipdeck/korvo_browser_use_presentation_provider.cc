/*
 * Tracks whether the browser-use provider is wanted. Starting sets the flag and reports a repeated
 * start, status reads the flag, and stopping clears it and asks the sink, if it still exists, to
 * remove every card of this provider id.
 */
#include "apps/desktop/native/pipdeck/korvo_browser_use_presentation_provider.h"

namespace korvo::pipdeck {

HostedPresentationStatus KorvoBrowserUsePresentationProvider::startProvider() {
  if (desired_) return HostedPresentationStatus::alreadyStarted();
  desired_ = true;
  return HostedPresentationStatus::started();
}

HostedPresentationStatus KorvoBrowserUsePresentationProvider::status() const {
  return {desired_ ? "connected" : "idle", {}, true};
}

void KorvoBrowserUsePresentationProvider::stopProvider() {
  desired_ = false;
  if (const auto sink = sink_.lock()) sink->removeAllPresentationsForProviderID(std::string(kProviderID));
}

}  // namespace korvo::pipdeck
