/*
 * Builds the list of bundled providers for a new host: only the computer-use provider, made around
 * the given sink.
 */
#include "apps/desktop/native/pipdeck/bundled_hosted_presentation_providers.h"

#include "extensions/computerControl/native/macos/korvo_create_computer_use_presentation_provider.h"

namespace korvo::pipdeck {

HostedPresentationProviderList KorvoCreateBundledHostedPresentationProviders(
    const std::shared_ptr<KorvoHostedPresentationProviderSink>& sink) {
  return {computer_control::KorvoCreateComputerUsePresentationProvider(sink)};
}

}  // namespace korvo::pipdeck
