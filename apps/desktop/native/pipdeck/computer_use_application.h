// The computer-use application as the desktop lists it: the bundle
// identifiers it runs under, the released build first. Constants.
#pragma once

#include <array>
#include <string_view>

namespace korvo::pipdeck {

inline constexpr std::array<std::string_view, 2> kComputerUseBundleIdentifiers = {"com.korvo.computeruse",
                                                                                  "com.korvo.computeruse.dev"};

}  // namespace korvo::pipdeck
