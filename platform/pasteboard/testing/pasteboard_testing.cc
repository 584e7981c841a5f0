/*
 * Forwards each test control to the pasteboard's process-wide state, so a setting holds for every
 * pasteboard until set again.
 */
#include "platform/pasteboard/testing/pasteboard_testing.h"

#include "platform/pasteboard/pasteboard_state.h"

namespace korvo::platform::testing {

void setPasteboardWritesFail(bool fail) { pasteboard_state::setWritesRefused(fail); }

// An empty function clears the hook, since the state runs one only when it is set.
void setPasteboardReadHook(std::function<void()> hook) {
  pasteboard_state::setReadHook(std::move(hook));
}

void setPasteboardWriteHook(std::function<void()> hook) {
  pasteboard_state::setWriteHook(std::move(hook));
}

}  // namespace korvo::platform::testing
