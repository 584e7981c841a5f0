// The Keychain's switch for user interaction, which a program without a user
// interface turns off so that no Keychain prompt can ever block it. The
// stand-in has nothing to turn off and succeeds. Main thread.
#pragma once

#include <cstdint>

using OSStatus = int32_t;

extern "C" OSStatus SecKeychainSetUserInteractionAllowed(bool state);
