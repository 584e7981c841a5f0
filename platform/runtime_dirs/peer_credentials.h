// Whether the other end of a local socket in the runtime folder is this user:
// the one check every stand-in socket makes before it trusts what it reads.
// Called by the notification transport and the input server, on any thread.
#pragma once

#include <sys/socket.h>

namespace korvo::platform {

// A datagram received with SO_PASSCRED set: true only when the kernel attached
// the sender's credentials and they name our real user id.
bool messageSentByOurUser(const msghdr& header);

// A connected stream or sequenced-packet socket: true only when the peer's
// credentials, taken by the kernel at connect time, name our real user id.
bool connectedPeerIsOurUser(int fd);

}  // namespace korvo::platform
