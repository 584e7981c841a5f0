// A stand-in library that registers its class from a static object when it is loaded.
#include <cstdint>
#include <memory>

#include "platform/class_registry/class_registrar.h"

namespace korvo::platform {
namespace {

class SaveCounter : public Object {
 public:
  using Object::Object;
  std::int32_t saves = 0;
};

const ClassRegistrar kRegistrar(
    ClassDefinition("RegistrarFixture")
        .classMethod<ObjectRef()>("fetchShared",
                                  [] { return lookUpClass("RegistrarFixture")->makeInstance(); })
        .instanceMethod<std::int32_t()>("save",
                                        [](Object& self) {
                                          auto* counter = dynamic_cast<SaveCounter*>(&self);
                                          return counter != nullptr ? ++counter->saves : -1;
                                        })
        .factory([](const ClassRef& cls) { return std::make_shared<SaveCounter>(cls); }));

}  // namespace
}  // namespace korvo::platform
