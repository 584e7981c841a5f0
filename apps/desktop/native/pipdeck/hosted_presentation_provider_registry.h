// The host's provider registry: the providers by resource id, and the rules a
// provider must meet to be registered. Built by the host start on the main
// thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider.h"

namespace korvo::pipdeck {

using HostedPresentationProviderList = std::vector<std::shared_ptr<KorvoHostedPresentationProvider>>;
// Holds its providers strongly; they hold the host only weakly.
using HostedPresentationProviderRegistry = std::map<std::string, std::shared_ptr<KorvoHostedPresentationProvider>>;

// Adds `provider` under its resource id when it has a resource id and a
// provider id and no registered provider has that resource id (provider ids
// are not compared); answers whether it did.
bool registerHostedPresentationProvider(HostedPresentationProviderRegistry& registry,
                                        const std::shared_ptr<KorvoHostedPresentationProvider>& provider);

// Every provider of `bundled`, in order, or none at the first one refused:
// then the providers taken before it have been told to stop.
std::optional<HostedPresentationProviderRegistry> registerBundledProviders(
    const HostedPresentationProviderList& bundled);

}  // namespace korvo::pipdeck
