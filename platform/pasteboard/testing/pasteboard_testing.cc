#include "platform/pasteboard/testing/pasteboard_testing.h"

#include "platform/pasteboard/pasteboard_state.h"

namespace korvo::platform::testing {

void setPasteboardWritesFail(bool fail) { pasteboard_state::setWritesRefused(fail); }

}  // namespace korvo::platform::testing
