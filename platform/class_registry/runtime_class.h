// A class known by name: its superclass, its class-side and instance-side selectors, and how
// its instances are made. Created by the class registry and immutable afterwards, so any
// thread may query it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/class_registry/method.h"

namespace korvo::platform {

class Object;
class RuntimeClass;
using ClassRef = std::shared_ptr<const RuntimeClass>;
using ObjectRef = std::shared_ptr<Object>;

class RuntimeClass : public std::enable_shared_from_this<RuntimeClass> {
 public:
  using MethodTable = std::map<std::string, Method, std::less<>>;
  // Makes an instance of the class it is given (the class asked, possibly a subclass).
  using Factory = std::function<ObjectRef(const ClassRef&)>;

  const std::string& name() const { return name_; }
  const ClassRef& superclass() const { return superclass_; }  // null for a root class

  // True for this class and every class above it.
  bool isSubclassOfClass(std::string_view name) const;

  // Selectors are inherited: both look up the superclass chain.
  bool respondsToSelector(std::string_view selector) const;  // class side
  bool instancesRespondToSelector(std::string_view selector) const;
  const Method* findClassMethod(std::string_view selector) const;
  const Method* findInstanceMethod(std::string_view selector) const;

  // The class method declared with exactly `Sig`; empty when absent or declared otherwise.
  template <class Sig>
  std::function<Sig> classMethod(std::string_view selector) const {
    const Method* method = findClassMethod(selector);
    return method != nullptr ? method->as<Sig>() : std::function<Sig>{};
  }

  // A new instance from the nearest factory up the chain, or a plain Object of this class.
  ObjectRef makeInstance() const;

 private:
  friend class ClassRegistry;
  RuntimeClass(std::string name, ClassRef superclass, MethodTable class_methods,
               MethodTable instance_methods, Factory factory);

  std::string name_;
  ClassRef superclass_;
  MethodTable class_methods_;
  MethodTable instance_methods_;
  Factory factory_;
};

}  // namespace korvo::platform
