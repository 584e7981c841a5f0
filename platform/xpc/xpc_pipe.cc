/*
 * Carries one XPC dictionary per Mach message: a one-byte prefix says whether the last right is a
 * reply right, and the wire encoding follows, with the body's endpoint rights first. On the
 * sending side, xpcPipeRoutine makes a fresh socket pair for each call, sends one end as the reply
 * right and reads the other. On the receiving side, xpcPipeReceive takes the message,
 * xpcDictionaryCreateReply binds an empty reply to its right, and xpcPipeRoutineReply sends that
 * reply with no reply right of its own.
 */
#include "platform/xpc/xpc_pipe.h"

#include <vector>

#include "platform/mach_port/mach_message.h"
#include "platform/runtime_dirs/peer_credentials.h"
#include "platform/runtime_dirs/socket_room.h"
#include "platform/xpc/xpc_wire.h"

namespace korvo::platform {
namespace {

// How a pipe message marks that its last right is the reply right.
constexpr char kExpectsReply = 'R';
constexpr char kNoReply = 'N';

SendStatus sendDictionary(int socket, const XpcDictionary& body, const UniqueFd* replyRight) {
  const auto encoded = encodeXpcObject(XpcObject(body));
  if (!encoded) return SendStatus::kFailed;
  std::vector<int> rights;
  for (const auto& right : encoded->rights) rights.push_back(right->get());
  if (replyRight != nullptr) rights.push_back(replyRight->get());
  // For example, a body holding one endpoint, sent with a reply right, goes as rights [endpoint,
  // reply] and bytes 'R' followed by the encoding; decodePipeMessage pops the last right back off.
  const std::string bytes = (replyRight != nullptr ? kExpectsReply : kNoReply) + encoded->bytes;
  return trySendMachMessage(socket, bytes, rights);
}

// The dictionary of a pipe message, and its reply right when it has one.
std::optional<XpcPipeMessage> decodePipeMessage(MachMessage message) {
  if (message.bytes.empty() || (message.bytes[0] != kExpectsReply && message.bytes[0] != kNoReply)) {
    return std::nullopt;
  }
  std::vector<std::shared_ptr<const UniqueFd>> rights;
  // Every right is wrapped at once, so rights in a message that fails to decode close when these
  // vectors go.
  for (auto& right : message.rights) rights.push_back(std::make_shared<const UniqueFd>(std::move(right)));
  XpcPipeMessage decoded;
  decoded.sender = message.sender;
  if (message.bytes[0] == kExpectsReply) {
    // An 'R' message with no right at all is no pipe message.
    if (rights.empty()) return std::nullopt;
    decoded.replyRight = std::move(rights.back());
    rights.pop_back();
  }
  // The rights left must be exactly the body's endpoints, in order; any count that differs fails
  // the decode.
  auto body = decodeXpcObject(std::string_view(message.bytes).substr(1), std::move(rights));
  const auto* dictionary = body ? body->get<XpcDictionary>() : nullptr;
  if (dictionary == nullptr) return std::nullopt;
  decoded.body = *dictionary;
  return decoded;
}

// kFailed, and any value outside the enum, map to kFailed.
XpcPipeError pipeError(MachReceiveError error) {
  switch (error) {
    case MachReceiveError::kTimedOut:
      return XpcPipeError::kTimedOut;
    case MachReceiveError::kDestroyed:
      return XpcPipeError::kPortDestroyed;
    case MachReceiveError::kFailed:
      break;
  }
  return XpcPipeError::kFailed;
}

}  // namespace

std::variant<XpcPipeMessage, XpcPipeError> xpcPipeReceive(MachReceiveRight& right,
                                                           std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    auto received = right.receive(deadline);
    if (auto* error = std::get_if<MachReceiveError>(&received)) return pipeError(*error);
    // A message that does not decode is dropped with its rights, and the wait starts again with
    // the same deadline.
    if (auto message = decodePipeMessage(std::move(std::get<MachMessage>(received)))) return std::move(*message);
  }
}

std::optional<XpcPipeReply> xpcDictionaryCreateReply(const XpcPipeMessage& message) {
  if (!message.replyRight) return std::nullopt;
  // The body starts empty; the receiver fills it before sending.
  return XpcPipeReply{{}, message.replyRight};
}

bool xpcPipeRoutineReply(const XpcPipeReply& reply) {
  // The reply right is the sender's alone and takes this one message: it has room.
  return reply.replyRight && sendDictionary(reply.replyRight->get(), reply.body, nullptr) == SendStatus::kSent;
}

std::variant<XpcDictionary, XpcPipeError> xpcPipeRoutine(int port, const XpcDictionary& message,
                                                          std::chrono::steady_clock::time_point deadline) {
  // first is read for the reply; second travels with the message as its reply right.
  auto reply = makeMessageSocketPair();
  if (!reply) return XpcPipeError::kFailed;
  // A busy receiver's full port holds the sender, as a Mach send waits, until the deadline.
  for (;;) {
    const SendStatus sent = sendDictionary(port, message, &reply->second);
    if (sent == SendStatus::kSent) break;
    if (sent == SendStatus::kFailed) return XpcPipeError::kFailed;
    // Any other status means the port is full, so the send is retried once there is room.
    if (!waitForRoom(port, deadline)) return XpcPipeError::kTimedOut;
  }
  // Only the receiver may answer now.
  reply->second.reset();
  for (;;) {
    switch (waitForMessage(reply->first.get(), -1, deadline)) {
      case WaitResult::kTimedOut:
        return XpcPipeError::kTimedOut;
      case WaitResult::kFailed:
      // A wake-up is not expected here, so it is treated as failure.
      case WaitResult::kWoken:
        return XpcPipeError::kFailed;
      case WaitResult::kReadable:
        break;
    }
    ReceiveResult received = receiveMachMessage(reply->first.get());
    if (received.status == ReceiveStatus::kClosed) return XpcPipeError::kFailed;
    // Messages from another user, and results that are not messages, are skipped. The first
    // message that passes is the answer; if it is no pipe dictionary, the call fails as kMalformed
    // and does not wait on.
    if (received.status != ReceiveStatus::kMessage || !isOurUser(received.message.sender)) continue;
    auto decoded = decodePipeMessage(std::move(received.message));
    if (!decoded) return XpcPipeError::kMalformed;
    return std::move(decoded->body);
  }
}

}  // namespace korvo::platform
