/*
 * Answers name, kind and selector questions for a RuntimeClass by walking the superclass chain
 * from the class asked up to a class whose superclass is null. Class-side and instance-side
 * lookups share one walk, told apart by a pointer to the member table they search. makeInstance
 * hands the nearest factory the class that was asked, not the class that owns the factory, so an
 * inherited factory still makes instances of the subclass.
 */
#include "platform/class_registry/runtime_class.h"

#include <utility>

#include "platform/class_registry/object.h"

namespace korvo::platform {

namespace {

using MethodTable = RuntimeClass::MethodTable;

// Returns a pointer into the first table on the chain that holds the selector, so a subclass entry
// hides its superclass's. The std::less<> map lets a string_view find a key without building a
// string.
const Method* findInChain(const RuntimeClass* cls, std::string_view selector,
                          const MethodTable RuntimeClass::*table) {
  for (; cls != nullptr; cls = cls->superclass().get()) {
    const MethodTable& methods = cls->*table;
    if (auto it = methods.find(selector); it != methods.end()) return &it->second;
  }
  return nullptr;
}

}  // namespace

RuntimeClass::RuntimeClass(std::string name, ClassRef superclass, MethodTable class_methods,
                           MethodTable instance_methods, Factory factory)
    : name_(std::move(name)),
      superclass_(std::move(superclass)),
      class_methods_(std::move(class_methods)),
      instance_methods_(std::move(instance_methods)),
      factory_(std::move(factory)) {}

bool RuntimeClass::isSubclassOfClass(std::string_view name) const {
  for (const RuntimeClass* cls = this; cls != nullptr; cls = cls->superclass_.get()) {
    if (cls->name_ == name) return true;
  }
  return false;
}

const Method* RuntimeClass::findClassMethod(std::string_view selector) const {
  return findInChain(this, selector, &RuntimeClass::class_methods_);
}

const Method* RuntimeClass::findInstanceMethod(std::string_view selector) const {
  return findInChain(this, selector, &RuntimeClass::instance_methods_);
}

// Class side only; an instance selector of the same name does not count here.
bool RuntimeClass::respondsToSelector(std::string_view selector) const {
  return findClassMethod(selector) != nullptr;
}

bool RuntimeClass::instancesRespondToSelector(std::string_view selector) const {
  return findInstanceMethod(selector) != nullptr;
}

ObjectRef RuntimeClass::makeInstance() const {
  // shared_from_this needs the class to be owned by a shared_ptr already, as the registry makes
  // it.
  ClassRef self = shared_from_this();
  for (const RuntimeClass* cls = this; cls != nullptr; cls = cls->superclass_.get()) {
    if (cls->factory_) return cls->factory_(self);
  }
  // Reached when no class on the chain has a factory, as for Proxy in the tests.
  return std::make_shared<Object>(std::move(self));
}

}  // namespace korvo::platform
