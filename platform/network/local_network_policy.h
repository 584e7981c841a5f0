// The user's Local Network privacy decision for this application, asked by a
// connection before it opens a socket. Allows every destination unless a test
// denied it (testing/network_testing.h). Any thread.
#pragma once

#include "platform/network/host.h"

namespace korvo::platform {

bool localNetworkAccessAllowed(const Host& destination);

}  // namespace korvo::platform
