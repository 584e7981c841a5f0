/*
 * Reads the credentials the kernel supplies for a socket peer, either from an SCM_CREDENTIALS
 * control message or from SO_PEERCRED, and compares them with this process's real user id and,
 * optionally, a given process id.
 */
#include "platform/runtime_dirs/peer_credentials.h"

#include <unistd.h>

#include <cstring>

namespace korvo::platform {

std::optional<ucred> messageSenderCredentials(const msghdr& header) {
  for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr;
       item = CMSG_NXTHDR(const_cast<msghdr*>(&header), item)) {
    // The exact-length check skips any credentials item of another size instead of copying from
    // it; the first matching item wins.
    if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS &&
        item->cmsg_len == CMSG_LEN(sizeof(ucred))) {
      ucred credentials{};
      // memcpy, because CMSG_DATA need not be aligned for ucred.
      std::memcpy(&credentials, CMSG_DATA(item), sizeof(credentials));
      return credentials;
    }
  }
  return std::nullopt;
}

std::optional<ucred> connectedPeerCredentials(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials)) {
    return std::nullopt;
  }
  return credentials;
}

// The kernel fills in the sender's real user id, so that is what we compare.
bool isOurUser(const ucred& credentials) { return credentials.uid == ::getuid(); }

bool isOurUsersProcess(const ucred& credentials, pid_t process) {
  // A process id of zero or less never matches, whatever pid the peer reported.
  return isOurUser(credentials) && process > 0 && credentials.pid == process;
}

bool messageSentByOurUser(const msghdr& header) {
  const auto credentials = messageSenderCredentials(header);
  return credentials && isOurUser(*credentials);
}

bool connectedPeerIsOurUser(int fd) {
  const auto credentials = connectedPeerCredentials(fd);
  return credentials && isOurUser(*credentials);
}

}  // namespace korvo::platform
