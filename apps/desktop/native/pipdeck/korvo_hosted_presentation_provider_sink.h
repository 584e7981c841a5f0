// What providers drive the cards through: implemented by the host. Providers
// call it from their own threads; arguments refused up front are answered on
// the caller's thread at once, everything else on the main thread after the
// change. Each reply is called exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_surface.h"

namespace korvo::pipdeck {

class KorvoHostedPresentationProviderSink {
 public:
  using Reply = std::function<void(bool)>;

  virtual ~KorvoHostedPresentationProviderSink() = default;

  // Shows the surface as the front card, replacing any card under the key.
  virtual void publishPresentationForProviderID(const std::string& providerID,
                                                const std::string& presentationID,
                                                const std::string& sessionID, const std::string& turnID,
                                                KorvoHostedPresentationSurface surface, double width,
                                                double height, Reply reply) = 0;
  // The process that renders a remote card, brought forward when it is clicked.
  virtual void setSourceProcessIdentifier(std::int32_t processIdentifier, const std::string& providerID,
                                          const std::string& presentationID, Reply reply) = 0;
  // A new producer size, and for kind "replace" a new producer context.
  virtual void prepareOperationForProviderID(const std::string& providerID,
                                             const std::string& presentationID, std::uint64_t operationID,
                                             const std::string& kind, KorvoHostedPresentationSurface surface,
                                             double width, double height,
                                             std::vector<std::uint8_t> fencePayload, Reply reply) = 0;
  // True when `operationID` is the one last prepared for the card.
  virtual void completeOperationForProviderID(const std::string& providerID,
                                              const std::string& presentationID, std::uint64_t operationID,
                                              Reply reply) = 0;
  // Hides the card and takes it out of the stack; it stays stored.
  virtual void willEndPresentationForProviderID(const std::string& providerID,
                                                const std::string& presentationID, Reply reply) = 0;
  // Drops the card.
  virtual void invalidatePresentationForProviderID(const std::string& providerID,
                                                   const std::string& presentationID, Reply reply) = 0;
  // True while a card is stored under the key.
  virtual void noteInteractionForProviderID(const std::string& providerID,
                                            const std::string& presentationID, Reply reply) = 0;
  // Main thread only, at once: the cards of `providerID`, of every provider
  // when none.
  virtual void removeAllPresentationsForProviderID(const std::optional<std::string>& providerID) = 0;
  // The largest card width the host shows, in points.
  virtual double maxDisplaySize() const = 0;
};

}  // namespace korvo::pipdeck
