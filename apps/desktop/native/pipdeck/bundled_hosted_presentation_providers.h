// The single place that lists the built-in providers with a source of their
// own, made for a new host. The browser-use provider, which has none, is
// added by the host start itself. Main thread.
#pragma once

#include <memory>

#include "apps/desktop/native/pipdeck/hosted_presentation_provider_registry.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider_sink.h"

namespace korvo::pipdeck {

[[gnu::visibility("default")]] HostedPresentationProviderList KorvoCreateBundledHostedPresentationProviders(
    const std::shared_ptr<KorvoHostedPresentationProviderSink>& sink);

}  // namespace korvo::pipdeck
