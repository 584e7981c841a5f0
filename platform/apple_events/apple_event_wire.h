// An Apple event's bytes in a message, with the Mach-port rights of its
// 'port' descriptors passed beside them. Decoding reads what another process
// sent, so it accepts only one canonical form, within fixed limits. Any
// thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/apple_events/apple_event_descriptor.h"

namespace korvo::platform {

// Attributes and parameters an event may have, each.
inline constexpr std::size_t kMaxAppleEventDescriptors = 32;

struct AppleEventWire {
  std::string bytes;
  // The names of the ports whose send rights go beside the bytes, in the
  // order the bytes name them.
  std::vector<std::uint32_t> portNames;
};

// None for a descriptor that is no Apple event or has too many parts.
std::optional<AppleEventWire> encodeAppleEvent(const NSAppleEventDescriptor& event);

// The event, aimed at `receiver`, whose 'port' descriptors hold `portNames`
// (the names the received rights got here) in order; null for anything but
// the form encodeAppleEvent writes, or when names are missing or left over.
std::shared_ptr<NSAppleEventDescriptor> decodeAppleEvent(std::string_view bytes,
                                                         std::span<const std::uint32_t> portNames, pid_t receiver);

}  // namespace korvo::platform
