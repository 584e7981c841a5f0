// The user's system setting for the fn key, passed on as the number stored,
// without interpretation. Read on the script thread; the parts are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/defaults/defaults_value.h"

namespace korvo::pressport {

inline constexpr std::string_view kFnUsageDomain = "com.apple.HIToolbox";
inline constexpr std::string_view kFnUsageKey = "AppleFnUsageType";

// An optional "+" or "-", then one or more digits and nothing else, within
// the signed 32-bit range. Nothing for any other text.
std::optional<std::int32_t> parseFnUsageText(std::string_view text);

// 0 when missing or of another type (a boolean included); a whole number
// keeps its low 32 bits and a real one is cut toward zero (saturating, NaN
// giving 0), as the platform's conversion to a 32-bit integer does; a text
// as parseFnUsageText reads it, 0 when it cannot.
std::int32_t fnUsageOf(const std::optional<platform::DefaultsValue>& value);

// The current user's preference, read afresh each time.
std::int32_t systemFnUsageType();

}  // namespace korvo::pressport
