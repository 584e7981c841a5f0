#include "platform/runtime_dirs/peer_credentials.h"

#include <unistd.h>

#include <cstring>

namespace korvo::platform {
namespace {

// The kernel fills in the sender's real user id, so that is what we compare.
bool isOurUser(const ucred& credentials) { return credentials.uid == ::getuid(); }

}  // namespace

bool messageSentByOurUser(const msghdr& header) {
  for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr;
       item = CMSG_NXTHDR(const_cast<msghdr*>(&header), item)) {
    if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS &&
        item->cmsg_len == CMSG_LEN(sizeof(ucred))) {
      ucred credentials{};
      std::memcpy(&credentials, CMSG_DATA(item), sizeof(credentials));
      return isOurUser(credentials);
    }
  }
  return false;
}

bool connectedPeerIsOurUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         length == sizeof(credentials) && isOurUser(credentials);
}

}  // namespace korvo::platform
