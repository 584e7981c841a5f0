#include "icon-projection/persist_projection.h"

#include <string>

#include "common/utf8.h"
#include "icon-projection/icon_appearance_refresh.h"
#include "icon-projection/projection_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/distributed_notification_center.h"

namespace korvo::icon_projection {

bool persistProjection(std::string_view applicationId, std::string_view projection,
                       std::string_view cacheRefreshToken) {
  platform::UserDefaults* defaults = platform::UserDefaults::suite(applicationId);
  if (defaults == nullptr) return false;
  defaults->setString(projectionKey, projection);
  if (!defaults->synchronize()) return false;

  // The store keeps text, so a token that is not UTF-8 comes back repaired: compare that.
  const std::string token = repair_utf8(cacheRefreshToken);
  const auto storedToken = defaults->stringForKey(cacheRefreshTokenKey);
  if ((!storedToken || *storedToken != token) &&
      refreshIconAppearance(platform::ClassRegistry::shared())) {
    defaults->setString(cacheRefreshTokenKey, token);
    // A token that fails to stick only costs one more refresh next time.
    defaults->synchronize();
  }

  // Nobody to tell when the post fails: the record is stored, and the next change posts again.
  [[maybe_unused]] const auto posted =
      platform::DistributedNotificationCenter::defaultCenter().postNotification(
          projectionChangedNotificationName(applicationId), std::string(applicationId));
  return true;
}

}  // namespace korvo::icon_projection
