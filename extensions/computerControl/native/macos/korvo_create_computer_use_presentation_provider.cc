/*
 * Builds the host's computer-use provider from the host's sink and a new
 * PlatformComputerUseRendezvous, so each provider gets its own rendezvous; the provider keeps the
 * sink only weakly.
 */
#include "extensions/computerControl/native/macos/korvo_create_computer_use_presentation_provider.h"

#include "extensions/computerControl/native/macos/korvo_computer_use_presentation_provider.h"
#include "extensions/computerControl/native/macos/platform_computer_use_rendezvous.h"

namespace korvo::computer_control {

std::shared_ptr<pipdeck::KorvoHostedPresentationProvider> KorvoCreateComputerUsePresentationProvider(
    const std::shared_ptr<pipdeck::KorvoHostedPresentationProviderSink>& sink) {
  // The shared sink converts to the weak_ptr the provider takes, so the caller keeps it alive; the
  // run loop is left at its default, the main one.
  return KorvoComputerUsePresentationProvider::initWithSink(sink, std::make_shared<PlatformComputerUseRendezvous>());
}

}  // namespace korvo::computer_control
