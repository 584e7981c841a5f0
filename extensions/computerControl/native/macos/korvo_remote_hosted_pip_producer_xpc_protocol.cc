/*
 * Defines the producer protocol's XPC description, mapping its four selectors to their members
 * once in a function-local static, and the host-side proxy whose methods pass the selector, the
 * reply and the arguments to xpcCall. makeConnection sets this description as the connection's
 * remote interface, and Connection builds this proxy over the connection's remote object proxy, so
 * calls from the provider use exactly these selectors.
 */
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_producer_xpc_protocol.h"

namespace korvo::computer_control {

using Protocol = KorvoRemoteHostedPIPProducerXPCProtocol;
using platform::xpcCall;
using platform::xpcProtocolMethod;

const platform::XpcProtocol<Protocol>& producerXPCProtocol() {
  static const auto& protocol = platform::XpcProtocol<Protocol>::make(
      "KorvoRemoteHostedPIPProducerXPCProtocol",
      {
          xpcProtocolMethod(kConnectSelector, &Protocol::connectWithReply),
          xpcProtocolMethod(kSetMaxDisplaySizeSelector, &Protocol::setMaxDisplaySize),
          xpcProtocolMethod(kPerformActionSelector, &Protocol::performActionWithPresentationID),
          xpcProtocolMethod(kDidEndStreamSelector, &Protocol::didEndStreamWithPresentationID),
      });
  return protocol;
}

void KorvoRemoteHostedPIPProducerXPCProxy::connectWithReply(Reply reply) {
  // Only the reply is sent, matching the single colon of connectWithReply:.
  xpcCall(proxy_, kConnectSelector, std::move(reply));
}

void KorvoRemoteHostedPIPProducerXPCProxy::setMaxDisplaySize(double size, Reply reply) {
  xpcCall(proxy_, kSetMaxDisplaySizeSelector, std::move(reply), size);
}

void KorvoRemoteHostedPIPProducerXPCProxy::performActionWithPresentationID(const std::string& presentationID,
                                                                           const std::string& kind, Reply reply) {
  // presentationID then kind, in the order of the selector's parts.
  xpcCall(proxy_, kPerformActionSelector, std::move(reply), presentationID, kind);
}

void KorvoRemoteHostedPIPProducerXPCProxy::didEndStreamWithPresentationID(const std::string& presentationID,
                                                                          Reply reply) {
  xpcCall(proxy_, kDidEndStreamSelector, std::move(reply), presentationID);
}

}  // namespace korvo::computer_control
