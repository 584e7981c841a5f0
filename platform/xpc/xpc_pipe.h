// The XPC pipe: one XPC dictionary sent to a Mach port by whoever holds a
// send right to it, answered once through a reply right that travels with
// it. The waiting side takes the message off its receive right; the sending
// side waits for the reply. Blocking calls; any thread.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include "common/unique_fd.h"
#include "platform/mach_port/mach_port.h"
#include "platform/xpc/xpc_object.h"

namespace korvo::platform {

enum class XpcPipeError {
  kTimedOut,
  kPortDestroyed,  // the receive right went during the wait
  kFailed,         // the other side is gone, or a send failed
  kMalformed,      // a message that is no XPC dictionary
};

// A message taken off a port: its dictionary, who sent it, and the right
// its reply goes to (none when the sender expects no reply).
struct XpcPipeMessage {
  XpcDictionary body;
  ucred sender{};
  std::shared_ptr<const UniqueFd> replyRight;
};

// Waits on `right` for the next message until `deadline` (none: without a
// limit). Messages that are no XPC dictionary are dropped: the wait goes on.
std::variant<XpcPipeMessage, XpcPipeError> xpcPipeReceive(MachReceiveRight& right,
                                                           std::optional<std::chrono::steady_clock::time_point> deadline);

// A reply being made for a message: an empty dictionary to fill, bound to
// the message's reply right.
struct XpcPipeReply {
  XpcDictionary body;
  std::shared_ptr<const UniqueFd> replyRight;
};

// None when the message expects no reply.
std::optional<XpcPipeReply> xpcDictionaryCreateReply(const XpcPipeMessage& message);

// Sends the reply; false when it cannot be encoded or the sender is gone.
bool xpcPipeRoutineReply(const XpcPipeReply& reply);

// The sending side: sends `message` through the send right `port` and waits
// for its reply until `deadline`; a port whose queue is full is waited for
// within the same deadline.
std::variant<XpcDictionary, XpcPipeError> xpcPipeRoutine(int port, const XpcDictionary& message,
                                                          std::chrono::steady_clock::time_point deadline);

}  // namespace korvo::platform
