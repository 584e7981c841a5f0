/*
 * Reads the transaction counters for tests and builds remote-layer class overrides from the
 * matching definition function.
 */
#include "platform/layer_tree/testing/layer_tree_testing.h"

#include <cstdio>
#include <cstdlib>

#include "platform/layer_tree/remote_layer_classes.h"
#include "platform/layer_tree/transaction_counters.h"

namespace korvo::platform::testing {
namespace {

ClassOverride::Definition definitionOf(const std::string& className) {
  // The definition function is handed over uncalled, with the selector to leave out passed
  // alongside it.
  if (className == kLayerHostClassName) return layerHostClassDefinition;
  if (className == kContextClassName) return contextClassDefinition;
  // An unknown class name ends the process with a message, since no override could apply.
  std::fprintf(stderr, "RemoteLayerClassOverride: no remote-layer class %s\n", className.c_str());
  std::abort();
}

}  // namespace

std::uint64_t implicitAnimationCount() { return transactionCounters().implicitAnimations; }
std::uint64_t transactionCommitCount() { return transactionCounters().commits; }
std::uint64_t transactionFlushCount() { return transactionCounters().flushes; }

RemoteLayerClassOverride::RemoteLayerClassOverride(const std::string& className, std::string withoutSelector)
    : ClassOverride(definitionOf(className), std::move(withoutSelector)) {}

}  // namespace korvo::platform::testing
