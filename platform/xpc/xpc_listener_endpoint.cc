/*
 * Defines the endpoint class and registers it under its name, so make builds instances through the
 * class registry and returns null while no class of that name is registered.
 */
#include "platform/xpc/xpc_listener_endpoint.h"

#include "platform/class_registry/class_registrar.h"
#include "platform/class_registry/class_registry.h"

namespace korvo::platform {

std::shared_ptr<NSXPCListenerEndpoint> NSXPCListenerEndpoint::make() {
  const ClassRef cls = lookUpClass(kListenerEndpointClassName);
  // dynamic_pointer_cast yields null when the registered factory makes some other kind of Object.
  return cls ? std::dynamic_pointer_cast<NSXPCListenerEndpoint>(cls->makeInstance()) : nullptr;
}

ClassDefinition listenerEndpointClassDefinition(std::string_view omitted) {
  ClassDefinition definition{std::string(kListenerEndpointClassName)};
  definition.factory([](const ClassRef& cls) -> ObjectRef { return std::make_shared<NSXPCListenerEndpoint>(cls); });
  // Passing "_setEndpoint:" builds a class without that method, so code that checks for it first
  // can be exercised.
  if (omitted != "_setEndpoint:") {
    definition.instanceMethod<SetEndpointSelector>("_setEndpoint:", [](Object& self, XpcEndpoint endpoint) {
      if (auto* object = dynamic_cast<NSXPCListenerEndpoint*>(&self)) object->setEndpoint(std::move(endpoint));
    });
  }
  return definition;
}

namespace {

// Registered during static initialization from the full definition, with nothing omitted.
const ClassRegistrar kListenerEndpointClass(listenerEndpointClassDefinition());

}  // namespace
}  // namespace korvo::platform
