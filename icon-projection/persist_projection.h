// Stores the icon projection in the application's defaults suite, refreshes the system's
// icon appearance when the refresh token is new, and announces the change. The whole work
// of the publisher program; its single thread.
#pragma once

#include <string_view>

namespace korvo::icon_projection {

// False when the suite cannot be opened or the first synchronisation fails (nothing is
// announced then); true otherwise, whether or not the refresh was needed or possible. The
// token is stored only after a refresh was carried out, so a failed one is tried again.
bool persistProjection(std::string_view applicationId, std::string_view projection,
                       std::string_view cacheRefreshToken);

}  // namespace korvo::icon_projection
