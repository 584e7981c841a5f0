// The system's private icon appearance configuration class, registered by name when this
// library loads: callers find it at run time (it may be absent), fetch the current
// configuration and save it back so that the system refreshes its cached icon appearance.
// Linux has no such cache: fetching and saving only leave a line each in the call journal.
#include <string>

#include "platform/class_registry/class_registrar.h"
#include "platform/sky_light/call_journal.h"

namespace korvo::platform {
namespace {

const ClassRegistrar kIconAppearanceConfiguration(
    ClassDefinition("SLSIconAppearanceConfiguration")
        .classMethod<ObjectRef()>("fetchCurrentIconAppearanceConfiguration",
                                  [] {
                                    recordSkyLightCall("fetch");
                                    return kIconAppearanceConfiguration.registeredClass()
                                        ->makeInstance();
                                  })
        .instanceMethod<void()>("save", [](Object&) { recordSkyLightCall("save"); }));

}  // namespace
}  // namespace korvo::platform
