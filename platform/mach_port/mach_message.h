// One message between processes: its bytes, the rights it carries (open
// descriptors passed with SCM_RIGHTS) and its sender's credentials as the
// kernel attached them, over a sequenced-packet socket. The transport under
// the Mach-port, Apple-event and XPC stand-ins; any thread.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/unique_fd.h"

namespace korvo::platform {

inline constexpr std::size_t kMaxMachMessageBytes = 64 * 1024;
inline constexpr std::size_t kMaxMachMessageRights = 4;

struct MachMessage {
  std::string bytes;
  std::vector<UniqueFd> rights;
  ucred sender{};
};

// A connected pair of sequenced-packet sockets, each reporting its senders'
// credentials; none when the system has no descriptors left.
std::optional<std::pair<UniqueFd, UniqueFd>> makeMessageSocketPair();

// Reports senders' credentials on `socket` (messages sent from now on).
bool enableSenderCredentials(int socket);

enum class SendStatus {
  kSent,
  kFull,    // the peer has not read enough of what came before: nothing went
  kFailed,  // empty or over the limits, or the peer is gone
};

// Sends one message without waiting. Never raises SIGPIPE.
SendStatus trySendMachMessage(int socket, std::string_view bytes, std::span<const int> rights = {});

// As trySendMachMessage; true when sent (a peer that does not read cannot
// hold the sender).
bool sendMachMessage(int socket, std::string_view bytes, std::span<const int> rights = {});

enum class ReceiveStatus {
  kMessage,
  kNothing,  // nothing queued
  kClosed,   // the peer is gone, or the socket failed
  kRefused,  // a message came but is dropped: over the limits, or without credentials
};

struct ReceiveResult {
  ReceiveStatus status = ReceiveStatus::kNothing;
  MachMessage message;  // with kMessage
};

// Takes the next queued message without waiting. `socket` must report
// senders' credentials; rights of a refused message are closed.
ReceiveResult receiveMachMessage(int socket);

enum class WaitResult { kReadable, kWoken, kTimedOut, kFailed };

// Waits until `socket` is readable (or hung up), `wake` is readable (when
// not -1), or `deadline` passes (never, without one).
WaitResult waitForMessage(int socket, int wake,
                          std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace korvo::platform
