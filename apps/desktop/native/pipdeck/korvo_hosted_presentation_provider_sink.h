// What providers drive the cards through: implemented by the host. Providers
// call it from their own threads; arguments refused up front are answered on
// the caller's thread at once, everything else on the main thread after the
// change. Each reply is called exactly once: false, on the thread that drops
// it, for work the main loop drops unrun (given up as the process exits, or
// gone). A provider whose calls come through something that can go before
// their work is done (a connection) passes `stillCurrent`; without it the
// work always stands.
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
  // Asked on the main thread as an operation's work comes up: false, and the
  // work changes nothing and is answered false.
  using StillCurrent = std::function<bool()>;

  virtual ~KorvoHostedPresentationProviderSink() = default;

  // Shows the surface as the front card, replacing any card under the key.
  virtual void publishPresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                                const std::string& sessionID, const std::string& turnID,
                                                KorvoHostedPresentationSurface surface, double width, double height,
                                                StillCurrent stillCurrent, Reply reply) = 0;
  // The process that renders a remote card, brought forward when it is clicked.
  virtual void setSourceProcessIdentifier(std::int32_t processIdentifier, const std::string& providerID,
                                          const std::string& presentationID, StillCurrent stillCurrent,
                                          Reply reply) = 0;
  // A new producer size, and for kind "replace" a new producer context.
  virtual void prepareOperationForProviderID(const std::string& providerID, const std::string& presentationID,
                                             std::uint64_t operationID, const std::string& kind,
                                             KorvoHostedPresentationSurface surface, double width, double height,
                                             std::vector<std::uint8_t> fencePayload, StillCurrent stillCurrent,
                                             Reply reply) = 0;
  // True when `operationID` is the one last prepared for the card.
  virtual void completeOperationForProviderID(const std::string& providerID, const std::string& presentationID,
                                              std::uint64_t operationID, StillCurrent stillCurrent, Reply reply) = 0;
  // Hides the card and takes it out of the stack; it stays stored.
  virtual void willEndPresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                                StillCurrent stillCurrent, Reply reply) = 0;
  // Drops the card.
  virtual void invalidatePresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                                   StillCurrent stillCurrent, Reply reply) = 0;
  // True while a card is stored under the key.
  virtual void noteInteractionForProviderID(const std::string& providerID, const std::string& presentationID,
                                            StillCurrent stillCurrent, Reply reply) = 0;
  // Main thread only, at once: the cards of `providerID`, of every provider
  // when none.
  virtual void removeAllPresentationsForProviderID(const std::optional<std::string>& providerID) = 0;
  // The largest card width the host shows, in points.
  virtual double maxDisplaySize() const = 0;
};

}  // namespace korvo::pipdeck
