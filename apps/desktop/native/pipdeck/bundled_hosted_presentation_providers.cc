#include "apps/desktop/native/pipdeck/bundled_hosted_presentation_providers.h"

namespace korvo::pipdeck {

HostedPresentationProviderList KorvoCreateBundledHostedPresentationProviders(
    const std::shared_ptr<KorvoHostedPresentationProviderSink>&) {
  return {};
}

}  // namespace korvo::pipdeck
