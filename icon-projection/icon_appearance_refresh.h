// Asks the system to refresh its cached icon appearance through its private configuration
// class, everything found by name so that a system without it is no error. Called by
// persistProjection on the publisher's single thread.
#pragma once

#include "platform/class_registry/class_registry.h"

namespace korvo::icon_projection {

// Fetches the current configuration and saves it back unchanged. False, having called
// nothing further, as soon as the class, either method or the fetched object is missing or
// not what is expected.
bool refreshIconAppearance(platform::ClassRegistry& classes);

}  // namespace korvo::icon_projection
