/*
 * Registers a definition in the shared registry on construction and unregisters it on destruction.
 * A failed registration is printed to stderr and leaves class_ null, which unregisterClass
 * ignores.
 */
#include "platform/class_registry/class_registrar.h"

#include <cstdio>

namespace korvo::platform {

ClassRegistrar::ClassRegistrar(const ClassDefinition& definition) {
  auto registered = ClassRegistry::shared().registerClass(definition);
  if (auto* cls = std::get_if<ClassRef>(&registered)) {
    class_ = *cls;
  } else {
    std::fprintf(stderr, "class %s not registered: %s\n", definition.name().c_str(),
                 registrationErrorText(std::get<RegistrationError>(registered)));
  }
}

ClassRegistrar::~ClassRegistrar() { ClassRegistry::shared().unregisterClass(class_); }

}  // namespace korvo::platform
