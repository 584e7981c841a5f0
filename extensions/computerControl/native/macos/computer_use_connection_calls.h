// The host protocol as one connection to the computer-use app delivers it:
// each call goes to the host's sink under "computer-use" with the app's
// reply, and its work there stands only while `stillCurrent` says, on the
// main thread, that this connection is still the provider's current one. A
// call the sink cannot take (the host is gone, a size is not finite) is
// answered false at once. Called on the connection's queue.
#pragma once

#include <memory>

#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider_sink.h"
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_host_xpc_protocol.h"

namespace korvo::computer_control {

class ComputerUseConnectionCalls final : public KorvoRemoteHostedPIPHostXPCProtocol {
 public:
  using Sink = pipdeck::KorvoHostedPresentationProviderSink;

  ComputerUseConnectionCalls(std::weak_ptr<Sink> sink, Sink::StillCurrent stillCurrent)
      : sink_(std::move(sink)), stillCurrent_(std::move(stillCurrent)) {}

  void publishPresentationWithID(const std::string& presentationID, const std::string& threadID,
                                 const std::string& turnID, std::uint32_t contextID, double width, double height,
                                 Reply reply) override;
  void setSourceProcessIdentifier(std::int32_t processIdentifier, const std::string& presentationID,
                                  Reply reply) override;
  void prepareOperationWithPresentationID(const std::string& presentationID, std::uint64_t operationID,
                                          const std::string& kind, std::uint32_t contextID, double width,
                                          double height, const platform::XpcData& fencePayload,
                                          Reply reply) override;
  void completeOperationWithPresentationID(const std::string& presentationID, std::uint64_t operationID,
                                           Reply reply) override;
  void willEndStreamWithPresentationID(const std::string& presentationID, Reply reply) override;
  void invalidatePresentationWithID(const std::string& presentationID, Reply reply) override;
  void noteInteractionWithPresentationID(const std::string& presentationID, Reply reply) override;
  // Answers true at once; the location is not used.
  void setComputerUseCursorLocationWithX(double x, double y, bool isActive, Reply reply) override;

 private:
  std::weak_ptr<Sink> sink_;
  Sink::StillCurrent stillCurrent_;
};

}  // namespace korvo::computer_control
