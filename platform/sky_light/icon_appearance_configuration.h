// The system's icon appearance configuration: a private class that callers find by name
// at run time (it may be absent) and whose current configuration they fetch and save back
// so that the system refreshes its cached icon appearance. Called on the caller's thread.
#pragma once

#include <string_view>

#include "platform/class_registry/runtime_class.h"

namespace korvo::platform {

inline constexpr std::string_view kIconAppearanceConfigurationClassName = "SLSIconAppearanceConfiguration";

// Class method: the current configuration.
inline constexpr std::string_view kFetchCurrentIconAppearanceConfigurationSelector =
    "fetchCurrentIconAppearanceConfiguration";
using FetchCurrentIconAppearanceConfiguration = ObjectRef();

// Instance method: stores the configuration back.
inline constexpr std::string_view kSaveIconAppearanceConfigurationSelector = "save";
using SaveIconAppearanceConfiguration = void();

}  // namespace korvo::platform
