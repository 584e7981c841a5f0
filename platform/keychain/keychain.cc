#include "platform/keychain/keychain.h"

// Linux has no Keychain that could prompt: the switch holds trivially.
extern "C" OSStatus SecKeychainSetUserInteractionAllowed(bool) { return 0; }
