// The object form of an endpoint, which a connection is made to. Its class
// is looked up by name ("NSXPCListenerEndpoint"), and a raw endpoint from a
// message is handed to it through the private "_setEndpoint:", which callers
// must check it responds to. Made and read on any one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/class_registry/class_definition.h"
#include "platform/class_registry/object.h"
#include "platform/xpc/xpc_object.h"

namespace korvo::platform {

inline constexpr std::string_view kListenerEndpointClassName = "NSXPCListenerEndpoint";
// "_setEndpoint:" (instance method): the raw endpoint the object stands for.
using SetEndpointSelector = void(XpcEndpoint endpoint);

class NSXPCListenerEndpoint final : public Object {
 public:
  explicit NSXPCListenerEndpoint(ClassRef cls) : Object(std::move(cls)) {}

  // An empty one of the registered class; null while the class is missing.
  static std::shared_ptr<NSXPCListenerEndpoint> make();

  // The raw endpoint; none until one was set.
  const std::optional<XpcEndpoint>& endpoint() const { return endpoint_; }
  void setEndpoint(XpcEndpoint endpoint) { endpoint_ = std::move(endpoint); }

 private:
  std::optional<XpcEndpoint> endpoint_;
};

// The class as this library registers it, without the selector `omitted`
// (none when empty), for tests that take it away.
ClassDefinition listenerEndpointClassDefinition(std::string_view omitted = {});

}  // namespace korvo::platform
