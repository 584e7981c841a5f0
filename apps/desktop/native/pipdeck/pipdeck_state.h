// The addon-wide state, one per loaded addon: the host (none while stopped)
// and its provider registry, and what each script function does with them on
// the main thread once its arguments were read and checked. The binding owns
// one and calls it on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "apps/desktop/native/pipdeck/hosted_presentation_provider_registry.h"
#include "apps/desktop/native/pipdeck/hosted_presentation_status.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "apps/desktop/native/pipdeck/script_arguments.h"
#include "platform/runloop/run_loop.h"

namespace korvo::pipdeck {

// The built-in connected providers, made for a new host (their sink).
using BundledProvidersFactory =
    std::function<HostedPresentationProviderList(const std::shared_ptr<KorvoHostedPresentationProviderSink>& sink)>;

class PipdeckState {
 public:
  PipdeckState(BundledProvidersFactory bundledProviders, HostReports reports,
               platform::RunLoop& loop = platform::RunLoop::main());

  // Makes the host and its registry, starting no provider: {state:
  // "started"}; {state: "alreadyStarted"} while running; unavailable, with
  // nothing left running, when the bundled list breaks the registry's rules.
  HostedPresentationStatus EnsurePipdeckStarted();
  // Stops every provider and the host and drops both; harmless while stopped.
  void stopHost();

  // Starts the host when needed, then the provider.
  HostedPresentationStatus startProvider(const std::string& resourceID);
  void stopProvider(const std::string& resourceID);
  // Never starts the host.
  HostedPresentationStatus getProviderStatus(const std::string& resourceID) const;

  // Each of these does nothing while stopped; its input is not kept.
  void configureHost(const HostLabels& labels);
  void updatePresentationLayout(const PresentationLayoutUpdate& update);
  void clearPresentationLayout(const std::string& sessionID);
  void setSessionHidden(const std::string& sessionID, bool hidden);
  void setMenuOpen(const std::string& sessionID, bool open);
  // False while stopped or while the browser-use provider is not connected.
  bool upsertBitmapPresentation(const BitmapPresentation& bitmap);
  bool removeBitmapPresentation(const std::string& presentationID);

  const std::shared_ptr<KorvoRemoteHostedPIPHost>& host() const { return gHost; }
  const HostedPresentationProviderRegistry& providers() const { return gProvidersByResourceID; }

 private:
  BundledProvidersFactory bundledProviders_;
  HostReports reports_;
  platform::RunLoop& loop_;
  std::shared_ptr<KorvoRemoteHostedPIPHost> gHost;
  HostedPresentationProviderRegistry gProvidersByResourceID;
};

}  // namespace korvo::pipdeck
