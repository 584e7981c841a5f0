/*
 * Passes the test's requested error code on to the store's write-fault injection.
 */
#include "platform/defaults/testing/defaults_testing.h"

#include "platform/defaults/write_fault.h"

namespace korvo::platform::testing {

void failNextDefaultsWrite(int code) { injectWriteFault(code); }

}  // namespace korvo::platform::testing
