// The browser-use provider: no source of its own, it only switches on the
// bitmap cards that the host app pushes from script, which check that it is
// "connected". Stopping it removes those cards. Main thread only.
#pragma once

#include <memory>

#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider_sink.h"

namespace korvo::pipdeck {

class KorvoBrowserUsePresentationProvider final : public KorvoHostedPresentationProvider {
 public:
  static constexpr char kResourceID[] = "korvo-browser-use-presentation-provider";
  static constexpr char kProviderID[] = "browser-use";

  explicit KorvoBrowserUsePresentationProvider(std::weak_ptr<KorvoHostedPresentationProviderSink> sink)
      : sink_(std::move(sink)) {}

  HostedPresentationStatus startProvider() override;
  // {state: "connected" while started, else "idle"; recoverable: true}.
  HostedPresentationStatus status() const override;
  void stopProvider() override;
  std::string resourceID() const override { return kResourceID; }
  std::string providerID() const override { return kProviderID; }

 private:
  bool desired_ = false;
  std::weak_ptr<KorvoHostedPresentationProviderSink> sink_;
};

}  // namespace korvo::pipdeck
