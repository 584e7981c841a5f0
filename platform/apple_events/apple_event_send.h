// Sending an Apple event to its target process: over the target's socket,
// checked to be that very process of this user, with the send rights of its
// port descriptors beside it; then, when the options ask, waiting for the
// reply within the timeout, which also bounds the wait for a target too busy
// to take the event. An event whose reply port is a receive right of this
// process lives only as long as that right: destroying it ends every wait,
// and an event not yet gone then never goes. Blocks the calling thread; any
// thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/apple_events/apple_event_descriptor.h"

namespace korvo::platform {

// The reply (with kAEWaitReply), or null; `error` gets noErr, or why the
// send failed: paramErr (no target, or a port without a send right),
// procNotFound (the target takes no events), connectionInvalid (another
// process answers for it, or it left, or the event's reply port was a
// receive right of this process that was destroyed before the reply),
// errAETimeout (the target took no event or gave no reply in time), or the
// error number the target's reply carries. A timeout that is not a positive
// number of seconds means the default of a minute.
std::shared_ptr<NSAppleEventDescriptor> sendAppleEvent(const NSAppleEventDescriptor& event, std::uint32_t options,
                                                       double timeout, int& error);

}  // namespace korvo::platform
