/*
 * Takes a class out of the shared registry when constructed and registers its whole definition
 * again when destroyed; when a selector is named, the class is registered again at once without
 * it.
 */
#include "platform/class_registry/testing/class_override.h"

#include <cstdio>
#include <cstdlib>

#include "platform/class_registry/class_registry.h"

namespace korvo::platform::testing {
namespace {

// Does nothing when no class holds the name.
void removeClass(const std::string& className) {
  auto& registry = ClassRegistry::shared();
  if (const ClassRef cls = registry.lookUpClass(className)) registry.unregisterClass(cls);
}

// Aborts rather than continue with a registry that later tests would find wrong.
void registerClass(const ClassDefinition& definition) {
  if (!std::holds_alternative<ClassRef>(ClassRegistry::shared().registerClass(definition))) {
    std::fprintf(stderr, "ClassOverride: cannot register %s\n", definition.name().c_str());
    std::abort();
  }
}

}  // namespace

// className_ is declared after definition_, so definition_ is already set when it is called here.
ClassOverride::ClassOverride(Definition definition, std::string withoutSelector)
    : definition_(std::move(definition)), className_(definition_({}).name()) {
  removeClass(className_);
  if (!withoutSelector.empty()) registerClass(definition_(withoutSelector));
}

ClassOverride::~ClassOverride() {
  removeClass(className_);
  registerClass(definition_({}));
}

}  // namespace korvo::platform::testing
