/*
 * Forwards host-protocol calls from one computer-use app connection to the sink, always under the
 * provider's fixed ID and with the connection's stillCurrent check. Each forwarding call locks the
 * weak sink first. If the sink is gone, or if publish or prepare gets a NaN or infinite width or
 * height, the reply is answered false right away and the sink is never reached. Otherwise the
 * reply is moved into the sink call, and answering it is left to the sink.
 */
#include "extensions/computerControl/native/macos/computer_use_connection_calls.h"

#include <cmath>
#include <utility>

#include "extensions/computerControl/native/macos/korvo_computer_use_presentation_provider.h"

namespace korvo::computer_control {
namespace {

using pipdeck::KorvoHostedPresentationSurface;

// The same ID the provider passes to removeAllPresentationsForProviderID, so that removal covers
// everything published through these calls.
constexpr const char* kProviderID = KorvoComputerUsePresentationProvider::kProviderID;

// Only finiteness is checked: zero or negative sizes still reach the sink, while width 1280 with
// height NaN is refused.
bool isFiniteSize(double width, double height) { return std::isfinite(width) && std::isfinite(height); }

}  // namespace

void ComputerUseConnectionCalls::publishPresentationWithID(const std::string& presentationID,
                                                           const std::string& threadID, const std::string& turnID,
                                                           std::uint32_t contextID, double width, double height,
                                                           Reply reply) {
  // Locked per call, because the sink can go away while the connection lives. The strong reference
  // keeps it alive for the length of this call.
  const auto sink = sink_.lock();
  if (!sink || !isFiniteSize(width, height)) return reply(false);
  // contextID becomes a remote-layer surface; width and height pass through unchanged.
  sink->publishPresentationForProviderID(kProviderID, presentationID, threadID, turnID,
                                         KorvoHostedPresentationSurface::macOSRemoteLayerWithContextID(contextID),
                                         width, height, stillCurrent_, std::move(reply));
}

void ComputerUseConnectionCalls::setSourceProcessIdentifier(std::int32_t processIdentifier,
                                                            const std::string& presentationID, Reply reply) {
  // No size is involved, so the sink check is the only refusal.
  const auto sink = sink_.lock();
  if (!sink) return reply(false);
  sink->setSourceProcessIdentifier(processIdentifier, kProviderID, presentationID, stillCurrent_, std::move(reply));
}

void ComputerUseConnectionCalls::prepareOperationWithPresentationID(const std::string& presentationID,
                                                                    std::uint64_t operationID,
                                                                    const std::string& kind, std::uint32_t contextID,
                                                                    double width, double height,
                                                                    const platform::XpcData& fencePayload,
                                                                    Reply reply) {
  const auto sink = sink_.lock();
  if (!sink || !isFiniteSize(width, height)) return reply(false);
  // The fence payload is passed by reference to the sink, together with the same surface wrapping
  // as publish.
  sink->prepareOperationForProviderID(kProviderID, presentationID, operationID, kind,
                                      KorvoHostedPresentationSurface::macOSRemoteLayerWithContextID(contextID), width,
                                      height, fencePayload, stillCurrent_, std::move(reply));
}

void ComputerUseConnectionCalls::completeOperationWithPresentationID(const std::string& presentationID,
                                                                     std::uint64_t operationID, Reply reply) {
  const auto sink = sink_.lock();
  if (!sink) return reply(false);
  sink->completeOperationForProviderID(kProviderID, presentationID, operationID, stillCurrent_, std::move(reply));
}

void ComputerUseConnectionCalls::willEndStreamWithPresentationID(const std::string& presentationID, Reply reply) {
  const auto sink = sink_.lock();
  if (!sink) return reply(false);
  sink->willEndPresentationForProviderID(kProviderID, presentationID, stillCurrent_, std::move(reply));
}

void ComputerUseConnectionCalls::invalidatePresentationWithID(const std::string& presentationID, Reply reply) {
  const auto sink = sink_.lock();
  if (!sink) return reply(false);
  sink->invalidatePresentationForProviderID(kProviderID, presentationID, stillCurrent_, std::move(reply));
}

void ComputerUseConnectionCalls::noteInteractionWithPresentationID(const std::string& presentationID, Reply reply) {
  const auto sink = sink_.lock();
  if (!sink) return reply(false);
  sink->noteInteractionForProviderID(kProviderID, presentationID, stillCurrent_, std::move(reply));
}

// The sink is not consulted, so this answers true even after the host is gone.
void ComputerUseConnectionCalls::setComputerUseCursorLocationWithX(double, double, bool, Reply reply) { reply(true); }

}  // namespace korvo::computer_control
