// Who is at the other end of a local socket: the credentials the kernel
// vouches for, and the checks every stand-in socket makes before it trusts
// what it reads (this user; where it matters, one process of this user).
// Called by the notification transport, the input server and the Mach-port,
// Apple-event and XPC stand-ins, on any thread.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <optional>

namespace korvo::platform {

// The sender's credentials attached to a message received with SO_PASSCRED
// set; none when the kernel attached none.
std::optional<ucred> messageSenderCredentials(const msghdr& header);

// A connected stream or sequenced-packet socket: the peer's credentials as the
// kernel took them at connect (or listen) time; none for anything else.
std::optional<ucred> connectedPeerCredentials(int fd);

// Whether `credentials` name our real user id, and with `process` that very process too.
bool isOurUser(const ucred& credentials);
bool isOurUsersProcess(const ucred& credentials, pid_t process);

// A datagram received with SO_PASSCRED set: true only when the kernel attached
// the sender's credentials and they name our real user id.
bool messageSentByOurUser(const msghdr& header);

// A connected stream or sequenced-packet socket: true only when the peer's
// credentials, taken by the kernel at connect time, name our real user id.
bool connectedPeerIsOurUser(int fd);

}  // namespace korvo::platform
