// The producer protocol: what the presentation host calls on the computer-use
// app, which exports it. The computer-use provider calls it through a proxy
// (connect, then the largest display size); replies arrive on the
// connection's queue. Every method ends with a reply block taking one bool.
#pragma once

#include <string>

#include "platform/xpc/xpc_connection.h"
#include "platform/xpc/xpc_protocol.h"

namespace korvo::computer_control {

inline constexpr char kConnectSelector[] = "connectWithReply:";
inline constexpr char kSetMaxDisplaySizeSelector[] = "setMaxDisplaySize:withReply:";
inline constexpr char kPerformActionSelector[] = "performActionWithPresentationID:kind:withReply:";
inline constexpr char kDidEndStreamSelector[] = "didEndStreamWithPresentationID:withReply:";

class KorvoRemoteHostedPIPProducerXPCProtocol {
 public:
  using Reply = platform::XpcBoolReply;

  virtual ~KorvoRemoteHostedPIPProducerXPCProtocol() = default;

  virtual void connectWithReply(Reply reply) = 0;
  // The size in points.
  virtual void setMaxDisplaySize(double size, Reply reply) = 0;
  virtual void performActionWithPresentationID(const std::string& presentationID, const std::string& kind,
                                               Reply reply) = 0;
  virtual void didEndStreamWithPresentationID(const std::string& presentationID, Reply reply) = 0;
};

const platform::XpcProtocol<KorvoRemoteHostedPIPProducerXPCProtocol>& producerXPCProtocol();

// The host's side: each call goes to the app through `proxy`.
class KorvoRemoteHostedPIPProducerXPCProxy final : public KorvoRemoteHostedPIPProducerXPCProtocol {
 public:
  explicit KorvoRemoteHostedPIPProducerXPCProxy(platform::XpcRemoteObjectProxy proxy) : proxy_(std::move(proxy)) {}

  void connectWithReply(Reply reply) override;
  void setMaxDisplaySize(double size, Reply reply) override;
  void performActionWithPresentationID(const std::string& presentationID, const std::string& kind,
                                       Reply reply) override;
  void didEndStreamWithPresentationID(const std::string& presentationID, Reply reply) override;

 private:
  platform::XpcRemoteObjectProxy proxy_;
};

}  // namespace korvo::computer_control
