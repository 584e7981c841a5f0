#include "platform/layer_tree/testing/layer_tree_testing.h"

#include <cstdio>
#include <cstdlib>

#include "platform/class_registry/class_registry.h"
#include "platform/layer_tree/remote_layer_classes.h"
#include "platform/layer_tree/transaction_counters.h"

namespace korvo::platform::testing {
namespace {

ClassDefinition definitionOf(const std::string& className, std::string_view withoutSelector) {
  if (className == kLayerHostClassName) return layerHostClassDefinition(withoutSelector);
  if (className == kContextClassName) return contextClassDefinition(withoutSelector);
  std::fprintf(stderr, "RemoteLayerClassOverride: no remote-layer class %s\n", className.c_str());
  std::abort();
}

void removeClass(const std::string& className) {
  auto& registry = ClassRegistry::shared();
  if (const ClassRef cls = registry.lookUpClass(className)) registry.unregisterClass(cls);
}

void registerClass(const ClassDefinition& definition) {
  if (!std::holds_alternative<ClassRef>(ClassRegistry::shared().registerClass(definition))) {
    std::fprintf(stderr, "RemoteLayerClassOverride: cannot register %s\n", definition.name().c_str());
    std::abort();
  }
}

}  // namespace

std::uint64_t implicitAnimationCount() { return transactionCounters().implicitAnimations; }
std::uint64_t transactionCommitCount() { return transactionCounters().commits; }
std::uint64_t transactionFlushCount() { return transactionCounters().flushes; }

RemoteLayerClassOverride::RemoteLayerClassOverride(std::string className,
                                                   std::string withoutSelector)
    : className_(std::move(className)) {
  const ClassDefinition replacement = definitionOf(className_, withoutSelector);
  removeClass(className_);
  if (!withoutSelector.empty()) registerClass(replacement);
}

RemoteLayerClassOverride::~RemoteLayerClassOverride() {
  removeClass(className_);
  registerClass(definitionOf(className_, {}));
}

}  // namespace korvo::platform::testing
