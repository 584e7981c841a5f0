/*
 * Gives each live context a process-wide id and resolves ids to root layers: a context registers
 * itself when built and leaves when destroyed, and a host looks up its id on each request. One
 * mutex guards the map.
 */
#include "platform/layer_tree/remote_layers.h"

namespace korvo::platform {

ContextRegistry& ContextRegistry::shared() {
  // Never destroyed: contexts that outlive static destruction still leave it.
  static auto* registry = new ContextRegistry;
  return *registry;
}

std::uint32_t ContextRegistry::add(RemoteContext& context) {
  std::lock_guard lock(mutex_);
  do {
    // Skips 0 and any id still live, so ids stay non-zero and unique even after wrap-around.
    ++last_;
  } while (last_ == 0 || contexts_.contains(last_));
  contexts_[last_] = &context;
  return last_;
}

void ContextRegistry::remove(std::uint32_t contextID) {
  std::lock_guard lock(mutex_);
  contexts_.erase(contextID);
}

std::shared_ptr<Layer> ContextRegistry::layerForContext(std::uint32_t contextID) const {
  std::lock_guard lock(mutex_);
  const auto found = contexts_.find(contextID);
  return found == contexts_.end() ? nullptr : found->second->layer();
}

RemoteContext::RemoteContext(ClassRef cls)
    : Object(std::move(cls)), contextId_(ContextRegistry::shared().add(*this)) {}

RemoteContext::~RemoteContext() { ContextRegistry::shared().remove(contextId_); }

std::shared_ptr<Layer> LayerHost::hostedLayer() const {
  return ContextRegistry::shared().layerForContext(contextId_);
}

}  // namespace korvo::platform
