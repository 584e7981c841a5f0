// The definitions that register the remote-layer stand-ins by their private
// names when this library loads; tests re-register them, whole or without one
// selector, after taking a class away. Any thread.
#pragma once

#include <string_view>

#include "platform/class_registry/class_definition.h"

namespace korvo::platform {

inline constexpr std::string_view kLayerHostClassName = "CALayerHost";
inline constexpr std::string_view kContextClassName = "CAContext";

// Each without the selector `omitted` (none when empty).
ClassDefinition layerHostClassDefinition(std::string_view omitted = {});
ClassDefinition contextClassDefinition(std::string_view omitted = {});

}  // namespace korvo::platform
