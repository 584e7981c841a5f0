// Where the icon projection lives: the keys of the user-defaults suite named by the
// application identifier, and the notification that announces a change. Used by the
// publisher's single thread.
#pragma once

#include <string>
#include <string_view>

namespace korvo::icon_projection {

inline constexpr std::string_view projectionKey = "KorvoApplicationIconProjection";
inline constexpr std::string_view cacheRefreshTokenKey = "KorvoApplicationIconCacheRefreshToken";

// The identifier followed directly by ".KorvoApplicationIconProjectionChanged".
inline std::string projectionChangedNotificationName(std::string_view applicationId) {
  return std::string(applicationId) + ".KorvoApplicationIconProjectionChanged";
}

}  // namespace korvo::icon_projection
