// Test-only: a registered class taken out of the shared registry, or
// registered again without one selector, for the length of a test; the whole
// class is back when the override goes. Tests and the test control addon
// only; on the test's thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/class_registry/class_definition.h"

namespace korvo::platform::testing {

class ClassOverride {
 public:
  // The class as its library defines it, without the selector named (none when empty).
  using Definition = std::function<ClassDefinition(std::string_view omitted)>;

  // Without `withoutSelector` the class is taken away whole.
  explicit ClassOverride(Definition definition, std::string withoutSelector = {});
  ~ClassOverride();
  ClassOverride(const ClassOverride&) = delete;
  ClassOverride& operator=(const ClassOverride&) = delete;

 private:
  Definition definition_;
  std::string className_;
};

}  // namespace korvo::platform::testing
