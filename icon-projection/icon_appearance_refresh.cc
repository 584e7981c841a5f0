/*
 * Looks up the configuration class by name, calls its class-level fetch, then calls save on the
 * object that fetch returns. Each lookup and check runs before the next call, so a failure stops
 * before anything later is called.
 */
#include "icon-projection/icon_appearance_refresh.h"

#include <string_view>

#include "platform/class_registry/object.h"

namespace korvo::icon_projection {
namespace {

using platform::ClassRef;
using platform::ObjectRef;

// The system's names, which nothing checks before run time.
constexpr std::string_view kConfigurationClass = "SLSIconAppearanceConfiguration";
constexpr std::string_view kFetchSelector = "fetchCurrentIconAppearanceConfiguration";
constexpr std::string_view kSaveSelector = "save";

// Class method: the current configuration. Instance method: stores it back.
using FetchCurrentConfiguration = ObjectRef();
using SaveConfiguration = void();

}  // namespace

bool refreshIconAppearance(platform::ClassRegistry& classes) {
  const ClassRef cls = classes.lookUpClass(kConfigurationClass);
  // A class of this name that is not rooted in NSObject is refused before any method lookup.
  if (!cls || !cls->isSubclassOfClass("NSObject")) return false;
  // The lookup is typed, so a fetch registered with another signature is not found.
  const auto fetch = cls->classMethod<FetchCurrentConfiguration>(kFetchSelector);
  if (!fetch) return false;
  const ObjectRef configuration = fetch();
  if (!configuration || !configuration->isKindOfClass("NSObject")) return false;
  const auto save = configuration->method<SaveConfiguration>(kSaveSelector);
  if (!save) return false;
  save();
  return true;
}

}  // namespace korvo::icon_projection
