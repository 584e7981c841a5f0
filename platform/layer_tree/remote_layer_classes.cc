/*
 * Builds the class definitions for the layer host and the context: a factory or class method makes
 * each object, and instance methods forward to it after a cast. Any selector equal to `omitted` is
 * left out, so a re-registration can lack exactly one method. Both classes are registered by
 * static registrars when the library loads.
 */
#include "platform/layer_tree/remote_layer_classes.h"

#include <string>

#include "platform/class_registry/class_registrar.h"
#include "platform/class_registry/class_registry.h"
#include "platform/layer_tree/remote_layer_selectors.h"
#include "platform/layer_tree/remote_layers.h"

namespace korvo::platform {
namespace {

// Instances are made by these classes' own factories; anything else answers as
// a context or host of id 0 that takes no layer.
RemoteContext* asContext(Object& self) { return dynamic_cast<RemoteContext*>(&self); }
LayerHost* asHost(Object& self) { return dynamic_cast<LayerHost*>(&self); }

template <class Sig, class F>
void addInstanceMethod(ClassDefinition& definition, std::string_view omitted, std::string selector,
                       F&& implementation) {
  // The comparison is by full text, so only an exact selector match is left out.
  if (selector != omitted) definition.instanceMethod<Sig>(std::move(selector), std::forward<F>(implementation));
}

}  // namespace

ClassDefinition layerHostClassDefinition(std::string_view omitted) {
  ClassDefinition definition{std::string(kLayerHostClassName)};
  // The factory receives the class it is made for, so each instance carries the registered class.
  definition.factory([](const ClassRef& cls) -> ObjectRef { return std::make_shared<LayerHost>(cls); });
  addInstanceMethod<SetContextIdSelector>(definition, omitted, "setContextId:",
                                          [](Object& self, std::uint32_t contextID) {
                                            if (auto* host = asHost(self)) host->setContextId(contextID);
                                          });
  addInstanceMethod<ContextIdSelector>(definition, omitted, "contextId", [](Object& self) {
    auto* host = asHost(self);
    return host != nullptr ? host->contextId() : 0u;
  });
  return definition;
}

ClassDefinition contextClassDefinition(std::string_view omitted) {
  ClassDefinition definition{std::string(kContextClassName)};
  // A context exists only on a window-server connection.
  if (omitted != "contextWithCGSConnection:options:") {
    definition.classMethod<ContextWithConnectionSelector>(
        "contextWithCGSConnection:options:",
        [](std::uint32_t connectionID, const ContextOptions&) -> ObjectRef {
          // The class is looked up at call time, so a context carries whatever class is registered
          // then; a connection of 0 or a missing class yields no context.
          const ClassRef cls = lookUpClass(kContextClassName);
          if (connectionID == 0 || !cls) return nullptr;
          return std::make_shared<RemoteContext>(cls);
        });
  }
  addInstanceMethod<ContextIdSelector>(definition, omitted, "contextId", [](Object& self) {
    auto* context = asContext(self);
    return context != nullptr ? context->contextId() : 0u;
  });
  addInstanceMethod<SetLayerSelector>(definition, omitted, "setLayer:",
                                      [](Object& self, std::shared_ptr<Layer> layer) {
                                        if (auto* context = asContext(self)) context->setLayer(std::move(layer));
                                      });
  return definition;
}

namespace {

// Registered during static initialisation, with nothing omitted.
const ClassRegistrar kLayerHostClass(layerHostClassDefinition());
const ClassRegistrar kContextClass(contextClassDefinition());

}  // namespace
}  // namespace korvo::platform
