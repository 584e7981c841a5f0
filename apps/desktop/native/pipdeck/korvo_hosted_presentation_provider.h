// A source of cards: it can be started and stopped, reports a status, and
// publishes its cards through the host's sink, which it holds weakly. Made
// with its sink by the host start; started, asked and stopped on the main
// thread. A provider may hear from its source on threads of its own.
#pragma once

#include <string>

#include "apps/desktop/native/pipdeck/hosted_presentation_status.h"

namespace korvo::pipdeck {

class KorvoHostedPresentationProvider {
 public:
  virtual ~KorvoHostedPresentationProvider() = default;

  // Starts wanting the source: {state: "started"}, or {state:
  // "alreadyStarted"} when it was wanted already.
  virtual HostedPresentationStatus startProvider() = 0;
  virtual HostedPresentationStatus status() const = 0;
  // Stops wanting the source and removes this provider's cards.
  virtual void stopProvider() = 0;
  // The registry key, as script names the provider.
  virtual std::string resourceID() const = 0;
  // The provider's id inside presentation keys and cards.
  virtual std::string providerID() const = 0;
};

}  // namespace korvo::pipdeck
