// The computer-use provider as the host's built-in provider list makes it,
// over the platform's rendezvous; exported from pipdeck.node. Main thread.
#pragma once

#include <memory>

#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider_sink.h"

namespace korvo::computer_control {

[[gnu::visibility("default")]] std::shared_ptr<pipdeck::KorvoHostedPresentationProvider>
KorvoCreateComputerUsePresentationProvider(const std::shared_ptr<pipdeck::KorvoHostedPresentationProviderSink>& sink);

}  // namespace korvo::computer_control
