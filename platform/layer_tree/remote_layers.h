// The remote-layer stand-ins behind the private class names: a context that
// publishes a layer tree under a process-wide id, and a layer host that shows
// the tree of the context whose id it holds. Nothing crosses processes: a
// host pointed at another process's id shows nothing. Main thread only; the id
// registry is thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/class_registry/object.h"
#include "platform/layer_tree/layer.h"

namespace korvo::platform {

class RemoteContext;

// Context ids in use in this process: non-zero, never two alike.
class ContextRegistry {
 public:
  static ContextRegistry& shared();

  std::uint32_t add(RemoteContext& context);
  void remove(std::uint32_t contextID);
  // The root layer of the live context with that id; null when there is none.
  std::shared_ptr<Layer> layerForContext(std::uint32_t contextID) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, RemoteContext*> contexts_;
  std::uint32_t last_ = 0;
};

class RemoteContext final : public Object {
 public:
  explicit RemoteContext(ClassRef cls);
  ~RemoteContext() override;

  std::uint32_t contextId() const { return contextId_; }
  const std::shared_ptr<Layer>& layer() const { return layer_; }
  void setLayer(std::shared_ptr<Layer> layer) { layer_ = std::move(layer); }

 private:
  std::uint32_t contextId_;
  std::shared_ptr<Layer> layer_;
};

class LayerHost final : public Layer, public Object {
 public:
  explicit LayerHost(ClassRef cls) : Object(std::move(cls)) {}

  std::uint32_t contextId() const { return contextId_; }
  void setContextId(std::uint32_t contextID) { contextId_ = contextID; }
  // What the host shows: the root layer of its context, or null.
  std::shared_ptr<Layer> hostedLayer() const;

 private:
  std::uint32_t contextId_ = 0;
};

}  // namespace korvo::platform
