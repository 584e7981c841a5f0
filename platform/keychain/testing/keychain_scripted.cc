// Test-only variant of the Keychain switch, linked instead of the stand-in into
// test programs: answers the status in KORVO_KEYCHAIN_STATUS (0 when unset).
#include <cstdlib>

#include "platform/keychain/keychain.h"

extern "C" OSStatus SecKeychainSetUserInteractionAllowed(bool) {
  const char* status = std::getenv("KORVO_KEYCHAIN_STATUS");
  return status ? static_cast<OSStatus>(std::strtol(status, nullptr, 10)) : 0;
}
