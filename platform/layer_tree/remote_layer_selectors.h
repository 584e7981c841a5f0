// How to call the private remote-layer classes that are looked up by name
// ("CALayerHost", "CAContext"): the signature each selector is registered
// with. Callers ask the class registry for exactly these; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/class_registry/object.h"
#include "platform/layer_tree/layer.h"

namespace korvo::platform {

using ContextOptions = std::map<std::string, std::string>;

// "contextWithCGSConnection:options:" (class method of the context class).
using ContextWithConnectionSelector = ObjectRef(std::uint32_t connectionID,
                                                const ContextOptions& options);
// "contextId", of a context and of a layer host.
using ContextIdSelector = std::uint32_t();
// "setContextId:" of a layer host: the context whose layer tree it shows.
using SetContextIdSelector = void(std::uint32_t contextID);
// "setLayer:" of a context: its root layer, or none.
using SetLayerSelector = void(std::shared_ptr<Layer> layer);

}  // namespace korvo::platform
