// The stand-in class, registered when this library loads. Linux has no icon appearance
// cache to refresh: fetching and saving only leave a line each in the call journal.
#include "platform/sky_light/icon_appearance_configuration.h"

#include <string>

#include "platform/class_registry/class_registrar.h"
#include "platform/sky_light/call_journal.h"

namespace korvo::platform {
namespace {

const ClassRegistrar kIconAppearanceConfiguration(
    ClassDefinition(std::string(kIconAppearanceConfigurationClassName))
        .classMethod<FetchCurrentIconAppearanceConfiguration>(
            std::string(kFetchCurrentIconAppearanceConfigurationSelector),
            [] {
              recordSkyLightCall("fetch");
              return kIconAppearanceConfiguration.registeredClass()->makeInstance();
            })
        .instanceMethod<SaveIconAppearanceConfiguration>(
            std::string(kSaveIconAppearanceConfigurationSelector),
            [](Object&) { recordSkyLightCall("save"); }));

}  // namespace
}  // namespace korvo::platform
