// What a library declares about a class before it registers it: name, superclass, selectors
// with their implementations, and how instances are made. Built and handed to the registry
// on the registering thread.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/class_registry/object.h"
#include "platform/class_registry/runtime_class.h"

namespace korvo::platform {

class ClassDefinition {
 public:
  // A subclass of `superclass`, which must be registered first.
  explicit ClassDefinition(std::string name, std::string superclass = "NSObject")
      : name_(std::move(name)), superclass_(std::move(superclass)) {}

  // A root class of its own: not a kind of NSObject.
  static ClassDefinition rootClass(std::string name) { return ClassDefinition(std::move(name), ""); }

  template <class Sig, class F>
  ClassDefinition& classMethod(std::string selector, F&& implementation) {
    return addClassMethod(std::move(selector),
                          Method::fromFunction(std::function<Sig>(std::forward<F>(implementation))));
  }
  ClassDefinition& addClassMethod(std::string selector, Method method) {
    class_methods_.insert_or_assign(std::move(selector), std::move(method));
    return *this;
  }

  // `implementation` takes the receiving Object& first, then the arguments of `Sig`;
  // callers ask for it as `Sig` through Object::method.
  template <class Sig, class F>
  ClassDefinition& instanceMethod(std::string selector, F&& implementation) {
    using WithReceiver = typename InstanceSignature<Sig>::WithReceiver;
    instance_methods_.insert_or_assign(
        std::move(selector),
        Method::fromFunction(std::function<WithReceiver>(std::forward<F>(implementation))));
    return *this;
  }

  ClassDefinition& factory(RuntimeClass::Factory make) {
    factory_ = std::move(make);
    return *this;
  }

  const std::string& name() const { return name_; }
  const std::string& superclass() const { return superclass_; }  // empty for a root class
  const RuntimeClass::MethodTable& classMethods() const { return class_methods_; }
  const RuntimeClass::MethodTable& instanceMethods() const { return instance_methods_; }
  const RuntimeClass::Factory& instanceFactory() const { return factory_; }

 private:
  std::string name_;
  std::string superclass_;
  RuntimeClass::MethodTable class_methods_;
  RuntimeClass::MethodTable instance_methods_;
  RuntimeClass::Factory factory_;
};

}  // namespace korvo::platform
