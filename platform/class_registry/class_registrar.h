// Registers one class in the shared registry for as long as the library that defines it
// stays loaded: a stand-in library keeps one as a static object. Constructed and destroyed
// on the thread that loads and unloads the library.
#pragma once

#include "platform/class_registry/class_definition.h"
#include "platform/class_registry/class_registry.h"

namespace korvo::platform {

class ClassRegistrar {
 public:
  // A failed registration (a duplicate name, say) is reported on stderr: at load time there
  // is no caller to hand the error to.
  explicit ClassRegistrar(const ClassDefinition& definition);
  ~ClassRegistrar();
  ClassRegistrar(const ClassRegistrar&) = delete;
  ClassRegistrar& operator=(const ClassRegistrar&) = delete;

  const ClassRef& registeredClass() const { return class_; }  // null when registration failed

 private:
  ClassRef class_;
};

}  // namespace korvo::platform
