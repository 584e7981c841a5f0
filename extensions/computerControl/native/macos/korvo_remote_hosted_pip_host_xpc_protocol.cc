/*
 * Defines the host protocol's XPC description and the app-side proxy that forwards each call.
 * hostXPCProtocol pairs every selector string with the matching member of the protocol class,
 * building that table once in a function-local static so every caller gets the same object;
 * makeConnection uses it both for the connection's exported interface and to wrap the exported
 * object. Each proxy method hands its selector, the reply and then its arguments, in the
 * selector's order, to xpcCall on the stored remote proxy.
 */
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_host_xpc_protocol.h"

namespace korvo::computer_control {

using Protocol = KorvoRemoteHostedPIPHostXPCProtocol;
using platform::xpcCall;
using platform::xpcProtocolMethod;

// C++ runs a function-local static's initializer once, even when first calls overlap, so all
// callers share one table.
const platform::XpcProtocol<Protocol>& hostXPCProtocol() {
  static const auto& protocol = platform::XpcProtocol<Protocol>::make(
      "KorvoRemoteHostedPIPHostXPCProtocol",
      {
          xpcProtocolMethod(kPublishPresentationSelector, &Protocol::publishPresentationWithID),
          xpcProtocolMethod(kSetSourceProcessIdentifierSelector, &Protocol::setSourceProcessIdentifier),
          xpcProtocolMethod(kPrepareOperationSelector, &Protocol::prepareOperationWithPresentationID),
          xpcProtocolMethod(kCompleteOperationSelector, &Protocol::completeOperationWithPresentationID),
          xpcProtocolMethod(kWillEndStreamSelector, &Protocol::willEndStreamWithPresentationID),
          xpcProtocolMethod(kInvalidatePresentationSelector, &Protocol::invalidatePresentationWithID),
          xpcProtocolMethod(kNoteInteractionSelector, &Protocol::noteInteractionWithPresentationID),
          xpcProtocolMethod(kSetCursorLocationSelector, &Protocol::setComputerUseCursorLocationWithX),
      });
  return protocol;
}

void KorvoRemoteHostedPIPHostXPCProxy::publishPresentationWithID(const std::string& presentationID,
                                                                 const std::string& threadID,
                                                                 const std::string& turnID, std::uint32_t contextID,
                                                                 double width, double height, Reply reply) {
  // The reply is passed to xpcCall first but is the selector's last part; the six values follow in
  // the selector's order: ID, threadID, turnID, contextID, width, height.
  xpcCall(proxy_, kPublishPresentationSelector, std::move(reply), presentationID, threadID, turnID, contextID, width,
          height);
}

void KorvoRemoteHostedPIPHostXPCProxy::setSourceProcessIdentifier(std::int32_t processIdentifier,
                                                                  const std::string& presentationID, Reply reply) {
  xpcCall(proxy_, kSetSourceProcessIdentifierSelector, std::move(reply), processIdentifier, presentationID);
}

void KorvoRemoteHostedPIPHostXPCProxy::prepareOperationWithPresentationID(
    const std::string& presentationID, std::uint64_t operationID, const std::string& kind, std::uint32_t contextID,
    double width, double height, const platform::XpcData& fencePayload, Reply reply) {
  // fencePayload goes across as XPC data after the geometry, as the eighth part of the selector,
  // just before the reply.
  xpcCall(proxy_, kPrepareOperationSelector, std::move(reply), presentationID, operationID, kind, contextID, width,
          height, fencePayload);
}

void KorvoRemoteHostedPIPHostXPCProxy::completeOperationWithPresentationID(const std::string& presentationID,
                                                                           std::uint64_t operationID, Reply reply) {
  xpcCall(proxy_, kCompleteOperationSelector, std::move(reply), presentationID, operationID);
}

void KorvoRemoteHostedPIPHostXPCProxy::willEndStreamWithPresentationID(const std::string& presentationID,
                                                                       Reply reply) {
  xpcCall(proxy_, kWillEndStreamSelector, std::move(reply), presentationID);
}

void KorvoRemoteHostedPIPHostXPCProxy::invalidatePresentationWithID(const std::string& presentationID, Reply reply) {
  xpcCall(proxy_, kInvalidatePresentationSelector, std::move(reply), presentationID);
}

void KorvoRemoteHostedPIPHostXPCProxy::noteInteractionWithPresentationID(const std::string& presentationID,
                                                                         Reply reply) {
  xpcCall(proxy_, kNoteInteractionSelector, std::move(reply), presentationID);
}

void KorvoRemoteHostedPIPHostXPCProxy::setComputerUseCursorLocationWithX(double x, double y, bool isActive,
                                                                         Reply reply) {
  // The coordinates and the flag are passed on as given; no conversion or range check happens on
  // this side.
  xpcCall(proxy_, kSetCursorLocationSelector, std::move(reply), x, y, isActive);
}

}  // namespace korvo::computer_control
