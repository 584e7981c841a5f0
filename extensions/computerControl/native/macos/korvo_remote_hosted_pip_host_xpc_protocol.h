// The host protocol: what the computer-use app calls on the presentation host
// to publish and manage its live presentations. The computer-use provider
// exports it on its connection to the app, where its calls arrive on the
// connection's queue; the app calls it through a proxy. Every method ends
// with a reply block taking one bool.
#pragma once

#include <cstdint>
#include <string>

#include "platform/xpc/xpc_connection.h"
#include "platform/xpc/xpc_protocol.h"

namespace korvo::computer_control {

// Each colon in a selector marks one argument, so this one carries six values and then the reply
// block; hostXPCProtocol maps it to publishPresentationWithID.
inline constexpr char kPublishPresentationSelector[] =
    "publishPresentationWithID:threadID:turnID:contextID:width:height:withReply:";
inline constexpr char kSetSourceProcessIdentifierSelector[] =
    "setSourceProcessIdentifier:forPresentationWithID:withReply:";
// Eight colons: seven values ending in fencePayload, then the reply.
inline constexpr char kPrepareOperationSelector[] =
    "prepareOperationWithPresentationID:operationID:kind:contextID:width:height:fencePayload:withReply:";
inline constexpr char kCompleteOperationSelector[] = "completeOperationWithPresentationID:operationID:withReply:";
inline constexpr char kWillEndStreamSelector[] = "willEndStreamWithPresentationID:withReply:";
inline constexpr char kInvalidatePresentationSelector[] = "invalidatePresentationWithID:withReply:";
inline constexpr char kNoteInteractionSelector[] = "noteInteractionWithPresentationID:withReply:";
// The only host call that names no presentation; it carries a position and whether the cursor is
// active.
inline constexpr char kSetCursorLocationSelector[] = "setComputerUseCursorLocationWithX:y:isActive:withReply:";

// The interface both sides share: hostXPCProtocol maps incoming selectors onto an implementation
// of it, and KorvoRemoteHostedPIPHostXPCProxy implements it by sending. Every method returns void
// and answers only through its Reply.
class KorvoRemoteHostedPIPHostXPCProtocol {
 public:
  using Reply = platform::XpcBoolReply;

  // Virtual so that deleting an implementation through this base runs its own destructor.
  virtual ~KorvoRemoteHostedPIPHostXPCProtocol() = default;

  // threadID and turnID are passed along as given; nothing at this layer checks them.
  virtual void publishPresentationWithID(const std::string& presentationID, const std::string& threadID,
                                         const std::string& turnID, std::uint32_t contextID, double width,
                                         double height, Reply reply) = 0;
  virtual void setSourceProcessIdentifier(std::int32_t processIdentifier, const std::string& presentationID,
                                          Reply reply) = 0;
  // The same presentationID and operationID are what completeOperationWithPresentationID takes, so
  // the pair is what names one operation across the two calls.
  virtual void prepareOperationWithPresentationID(const std::string& presentationID, std::uint64_t operationID,
                                                  const std::string& kind, std::uint32_t contextID, double width,
                                                  double height, const platform::XpcData& fencePayload,
                                                  Reply reply) = 0;
  virtual void completeOperationWithPresentationID(const std::string& presentationID, std::uint64_t operationID,
                                                   Reply reply) = 0;
  virtual void willEndStreamWithPresentationID(const std::string& presentationID, Reply reply) = 0;
  virtual void invalidatePresentationWithID(const std::string& presentationID, Reply reply) = 0;
  virtual void noteInteractionWithPresentationID(const std::string& presentationID, Reply reply) = 0;
  virtual void setComputerUseCursorLocationWithX(double x, double y, bool isActive, Reply reply) = 0;
};

// Built once and shared; makeConnection sets it as the exported interface and wraps the provider's
// weakly held object with it.
const platform::XpcProtocol<KorvoRemoteHostedPIPHostXPCProtocol>& hostXPCProtocol();

// The app's side: each call goes to the host through `proxy`.
class KorvoRemoteHostedPIPHostXPCProxy final : public KorvoRemoteHostedPIPHostXPCProtocol {
 public:
  // Takes the remote proxy by value and moves it in; every later call goes through this stored
  // proxy.
  explicit KorvoRemoteHostedPIPHostXPCProxy(platform::XpcRemoteObjectProxy proxy) : proxy_(std::move(proxy)) {}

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
  void setComputerUseCursorLocationWithX(double x, double y, bool isActive, Reply reply) override;

 private:
  // The proxy's only state: it keeps no record of calls made or replies pending.
  platform::XpcRemoteObjectProxy proxy_;
};

}  // namespace korvo::computer_control
