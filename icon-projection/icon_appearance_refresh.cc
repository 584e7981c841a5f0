#include "icon-projection/icon_appearance_refresh.h"

#include "platform/class_registry/object.h"
#include "platform/sky_light/icon_appearance_configuration.h"

namespace korvo::icon_projection {

using platform::ClassRef;
using platform::ObjectRef;

bool refreshIconAppearance(platform::ClassRegistry& classes) {
  const ClassRef cls = classes.lookUpClass(platform::kIconAppearanceConfigurationClassName);
  if (!cls || !cls->isSubclassOfClass("NSObject")) return false;
  const auto fetch = cls->classMethod<platform::FetchCurrentIconAppearanceConfiguration>(
      platform::kFetchCurrentIconAppearanceConfigurationSelector);
  if (!fetch) return false;
  const ObjectRef configuration = fetch();
  if (!configuration || !configuration->isKindOfClass("NSObject")) return false;
  const auto save = configuration->method<platform::SaveIconAppearanceConfiguration>(
      platform::kSaveIconAppearanceConfigurationSelector);
  if (!save) return false;
  save();
  return true;
}

}  // namespace korvo::icon_projection
