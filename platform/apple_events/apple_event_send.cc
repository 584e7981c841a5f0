#include "platform/apple_events/apple_event_send.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <variant>
#include <vector>

#include "common/unique_fd.h"
#include "platform/apple_events/apple_event_address.h"
#include "platform/apple_events/apple_event_wire.h"
#include "platform/mach_port/mach_message.h"
#include "platform/mach_port/mach_port.h"
#include "platform/runtime_dirs/local_socket.h"
#include "platform/runtime_dirs/peer_credentials.h"

namespace korvo::platform {
namespace {

constexpr double kDefaultTimeoutSeconds = 60;

std::shared_ptr<NSAppleEventDescriptor> failed(int& error, int code) {
  error = code;
  return nullptr;
}

// A socket connected to `process`'s event socket, or the error of the send.
// A busy target's events wait for it as in its queue, until `wait` ends.
std::variant<UniqueFd, int> connectToProcess(pid_t process, const RoomWait& wait) {
  const auto path = existingAppleEventSocketPath(process);
  if (!path) return kProcNotFound;
  auto socket = connectToLocalSocket(*path, wait);
  if (!socket) {
    const int code = socket.error().code;
    if (code == EAGAIN) return kErrAETimeout;
    return code == ENOENT || code == ECONNREFUSED ? kProcNotFound : kConnectionInvalid;
  }
  // Only the target itself may take its events.
  const auto peer = connectedPeerCredentials(socket->get());
  if (!peer || !isOurUsersProcess(*peer, process)) return kConnectionInvalid;
  return std::move(socket).value();
}

// The life of the event's reply port when it is a receive right of this
// process: once it is destroyed nobody is left to take the answer, so the
// event goes no further.
std::shared_ptr<const MachReceiveRightLifetime> replyPortLifetime(const NSAppleEventDescriptor& event) {
  const auto port = event.attributeDescriptorForKeyword(kKeyReplyPortAttribute);
  const auto name = port && port->descriptorType() == kTypeMachPort ? port->int32Value() : std::nullopt;
  return name ? machPortReceiveRightLifetime(static_cast<std::uint32_t>(*name)) : nullptr;
}

}  // namespace

std::shared_ptr<NSAppleEventDescriptor> sendAppleEvent(const NSAppleEventDescriptor& event, std::uint32_t options,
                                                       double timeout, int& error) {
  const pid_t target = event.targetProcessIdentifier();
  const auto wire = encodeAppleEvent(event);
  if (target <= 0 || !wire) return failed(error, kParamErr);
  // Before the rights: a port destroyed after this ends every wait, one
  // destroyed before has no send right left to take.
  const auto replyPort = replyPortLifetime(event);
  const int replyPortGone = replyPort ? replyPort->destroyedDescriptor() : -1;
  std::vector<std::shared_ptr<const UniqueFd>> rights;
  std::vector<int> descriptors;
  for (const std::uint32_t name : wire->portNames) {
    auto right = machPortSendRight(name);
    if (!right) return failed(error, kParamErr);
    descriptors.push_back(right->get());
    rights.push_back(std::move(right));
  }
  const double seconds = std::isfinite(timeout) && timeout > 0 ? timeout : kDefaultTimeoutSeconds;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  auto connected = connectToProcess(target, {deadline, replyPortGone});
  if (const int* code = std::get_if<int>(&connected)) return failed(error, *code);
  const UniqueFd socket = std::move(std::get<UniqueFd>(connected));
  // The connection is new and this is its one message: it has room.
  const auto send = [&] { return sendMachMessage(socket.get(), wire->bytes, descriptors); };
  if (!(replyPort ? replyPort->whileAlive(send) : send())) return failed(error, kConnectionInvalid);
  if ((options & kAEWaitReply) != kAEWaitReply) return failed(error, kNoErr);

  for (;;) {
    switch (waitForMessage(socket.get(), replyPortGone, deadline)) {
      case WaitResult::kTimedOut:
        return failed(error, kErrAETimeout);
      case WaitResult::kFailed:
      case WaitResult::kWoken:
        return failed(error, kConnectionInvalid);
      case WaitResult::kReadable:
        break;
    }
    ReceiveResult received = receiveMachMessage(socket.get());
    if (received.status == ReceiveStatus::kNothing) continue;
    if (received.status != ReceiveStatus::kMessage || !isOurUsersProcess(received.message.sender, target) ||
        !received.message.rights.empty()) {
      return failed(error, kConnectionInvalid);
    }
    auto reply = decodeAppleEvent(received.message.bytes, {}, ::getpid());
    if (!reply) return failed(error, kConnectionInvalid);
    const auto number = reply->paramDescriptorForKeyword(kKeyErrorNumber);
    const int code = number ? number->int32Value().value_or(kConnectionInvalid) : kNoErr;
    if (code != kNoErr) return failed(error, code);
    error = kNoErr;
    return reply;
  }
}

}  // namespace korvo::platform
