// The base of every instance that a registered class makes: it knows its class and answers
// instance selectors through it. Used on whichever thread owns the instance.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "platform/class_registry/runtime_class.h"

namespace korvo::platform {

class Object;

// An instance method declared as R(A...) is stored taking the receiver first.
template <class Sig>
struct InstanceSignature;

template <class R, class... A>
struct InstanceSignature<R(A...)> {
  using WithReceiver = R(Object&, A...);

  static std::function<R(A...)> bind(std::function<WithReceiver> method, Object& receiver) {
    if (!method) return {};
    return [method = std::move(method), &receiver](A... arguments) -> R {
      return method(receiver, std::forward<A>(arguments)...);
    };
  }
};

class Object {
 public:
  explicit Object(ClassRef cls) : class_(std::move(cls)) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const ClassRef& objectClass() const { return class_; }
  bool isKindOfClass(std::string_view name) const { return class_->isSubclassOfClass(name); }
  bool respondsToSelector(std::string_view selector) const {
    return class_->instancesRespondToSelector(selector);
  }

  // The instance method declared with exactly `Sig`, bound to this object (so it must not
  // outlive it); empty when absent or declared otherwise.
  template <class Sig>
  std::function<Sig> method(std::string_view selector) {
    const Method* found = class_->findInstanceMethod(selector);
    if (found == nullptr) return {};
    using Signature = InstanceSignature<Sig>;
    return Signature::bind(found->as<typename Signature::WithReceiver>(), *this);
  }

 private:
  ClassRef class_;
};

}  // namespace korvo::platform
