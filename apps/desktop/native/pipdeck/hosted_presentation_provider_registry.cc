/*
 * Builds the provider registry. A single provider is checked and stored under its resource id, and
 * the bundled list is taken all or nothing: when one provider is refused, every provider already
 * accepted is told to stop and no registry is returned.
 */
#include "apps/desktop/native/pipdeck/hosted_presentation_provider_registry.h"

namespace korvo::pipdeck {

bool registerHostedPresentationProvider(HostedPresentationProviderRegistry& registry,
                                        const std::shared_ptr<KorvoHostedPresentationProvider>& provider) {
  if (!provider) return false;
  const std::string resourceID = provider->resourceID();
  if (resourceID.empty() || provider->providerID().empty() || registry.contains(resourceID)) return false;
  registry.emplace(resourceID, provider);
  return true;
}

std::optional<HostedPresentationProviderRegistry> registerBundledProviders(
    const HostedPresentationProviderList& bundled) {
  HostedPresentationProviderRegistry registry;
  for (const auto& provider : bundled) {
    if (registerHostedPresentationProvider(registry, provider)) continue;
    // These are only the providers before the refused one; the refused provider and those after it
    // are neither registered nor stopped.
    for (const auto& [resourceID, accepted] : registry) accepted->stopProvider();
    return std::nullopt;
  }
  return registry;
}

}  // namespace korvo::pipdeck
