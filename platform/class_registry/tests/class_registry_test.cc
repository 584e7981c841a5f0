/*
 * Tests a private ClassRegistry: exact-name lookup, registration errors returned as values,
 * unregistering by identity, inherited selectors and kind, signature-checked lookup, instances
 * from factories, and the methodForSelector helper. The fixture registers BaseHost, DerivedHost
 * and Proxy before each test, so each test starts from the same three classes.
 */
#include "platform/class_registry/class_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/class_registry/c_signature.h"

namespace korvo::platform {
namespace {

// The instance type BaseHost's factory makes; its selectors reach context_id through
// dynamic_cast<Layer&>, which throws on any other Object.
class Layer : public Object {
 public:
  using Object::Object;
  std::uint32_t context_id = 0;
};

// A base with a factory and both kinds of selectors, a subclass adding one class method, and
// a root class outside the NSObject hierarchy.
class ClassRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Instance selectors are declared without the receiver, while their lambdas take Object&
    // first, the WithReceiver form that Object::method looks for.
    ASSERT_TRUE(std::holds_alternative<ClassRef>(registry_.registerClass(
        ClassDefinition("BaseHost")
            .classMethod<std::int32_t(std::int32_t)>("doubled:", [](std::int32_t v) { return 2 * v; })
            .instanceMethod<void(std::uint32_t)>(
                "setContextId:",
                [](Object& self, std::uint32_t id) { dynamic_cast<Layer&>(self).context_id = id; })
            .instanceMethod<std::uint32_t()>(
                "contextId", [](Object& self) { return dynamic_cast<Layer&>(self).context_id; })
            .factory([](const ClassRef& cls) { return std::make_shared<Layer>(cls); }))));
    // DerivedHost has no factory of its own, so its instances come from BaseHost's.
    ASSERT_TRUE(std::holds_alternative<ClassRef>(registry_.registerClass(
        ClassDefinition("DerivedHost", "BaseHost")
            .classMethod<std::string()>("label", [] { return std::string("derived"); }))));
    // A root class has no superclass, so Proxy is outside the NSObject chain that the one-argument
    // classes join.
    ASSERT_TRUE(std::holds_alternative<ClassRef>(
        registry_.registerClass(ClassDefinition::rootClass("Proxy"))));
  }

  ClassRegistry registry_;
};

TEST_F(ClassRegistryTest, LooksUpRegisteredClassesOnly) {
  EXPECT_EQ(registry_.lookUpClass("BaseHost")->name(), "BaseHost");
  // Lookups hand back the registered ClassRef itself, so two lookups compare equal.
  EXPECT_EQ(registry_.lookUpClass("BaseHost"), registry_.lookUpClass("BaseHost"));
  // Names match exactly: a case change, a trailing space, an empty name or punctuation all miss.
  for (const char* absent : {"NoSuchClass", "basehost", "BaseHost ", "", "Base-Host"}) {
    EXPECT_EQ(registry_.lookUpClass(absent), nullptr) << absent;
  }
}

TEST_F(ClassRegistryTest, RegistrationErrorsAreValues) {
  struct Case {
    ClassDefinition definition;
    RegistrationError error;
  };
  // By these cases a name may not be empty, start with a digit or hold a space, and 256 characters
  // is too long, while the 255-character name at the end is accepted.
  const Case cases[] = {
      {ClassDefinition(""), RegistrationError::kInvalidName},
      {ClassDefinition("9Lives"), RegistrationError::kInvalidName},
      {ClassDefinition("Has Space"), RegistrationError::kInvalidName},
      {ClassDefinition(std::string(256, 'A')), RegistrationError::kInvalidName},
      {ClassDefinition("BaseHost"), RegistrationError::kDuplicateName},
      {ClassDefinition("Lonely", "NotRegisteredYet"), RegistrationError::kUnknownSuperclass},
  };
  for (const Case& c : cases) {
    auto result = registry_.registerClass(c.definition);
    ASSERT_TRUE(std::holds_alternative<RegistrationError>(result)) << c.definition.name();
    EXPECT_EQ(std::get<RegistrationError>(result), c.error) << c.definition.name();
  }
  // A refused definition leaves nothing behind under its name.
  EXPECT_EQ(registry_.lookUpClass("Lonely"), nullptr) << "a failed registration left a class";
  EXPECT_TRUE(std::holds_alternative<ClassRef>(
      registry_.registerClass(ClassDefinition("_" + std::string(254, 'A')))));
}

TEST_F(ClassRegistryTest, UnregisterRemovesOnlyTheSameClass) {
  ClassRef original = registry_.lookUpClass("Proxy");
  registry_.unregisterClass(original);
  EXPECT_EQ(registry_.lookUpClass("Proxy"), nullptr);
  auto replacement = std::get<ClassRef>(registry_.registerClass(ClassDefinition::rootClass("Proxy")));
  // unregisterClass removes only the very class it is given; the name now belongs to replacement,
  // so this call changes nothing.
  registry_.unregisterClass(original);  // a stale registrar going away late
  EXPECT_EQ(registry_.lookUpClass("Proxy"), replacement);
}

TEST_F(ClassRegistryTest, SubclassesInheritSelectorsAndKind) {
  ClassRef derived = registry_.lookUpClass("DerivedHost");
  EXPECT_TRUE(derived->isSubclassOfClass("DerivedHost"));
  EXPECT_TRUE(derived->isSubclassOfClass("BaseHost"));
  EXPECT_TRUE(derived->isSubclassOfClass("NSObject"));
  EXPECT_FALSE(registry_.lookUpClass("BaseHost")->isSubclassOfClass("DerivedHost"));
  EXPECT_FALSE(registry_.lookUpClass("Proxy")->isSubclassOfClass("NSObject"));

  EXPECT_TRUE(derived->respondsToSelector("doubled:"));
  EXPECT_TRUE(derived->respondsToSelector("label"));
  EXPECT_FALSE(registry_.lookUpClass("BaseHost")->respondsToSelector("label"));
  EXPECT_TRUE(derived->instancesRespondToSelector("contextId"));
  EXPECT_FALSE(derived->respondsToSelector("contextId")) << "instance side is not class side";
  EXPECT_FALSE(derived->instancesRespondToSelector("doubled:")) << "class side is not instance side";
  // doubled: is found on BaseHost through DerivedHost's chain: 21 gives 42.
  EXPECT_EQ(derived->classMethod<std::int32_t(std::int32_t)>("doubled:")(21), 42);
}

TEST_F(ClassRegistryTest, TypedLookupRefusesAnotherSignature) {
  ClassRef base = registry_.lookUpClass("BaseHost");
  EXPECT_TRUE(base->classMethod<std::int32_t(std::int32_t)>("doubled:"));
  // The stored std::function type must match exactly; an int64 return is refused though int32
  // would convert.
  EXPECT_FALSE(base->classMethod<std::int64_t(std::int32_t)>("doubled:"));
  EXPECT_FALSE(base->classMethod<std::int32_t()>("doubled:"));
  EXPECT_FALSE(base->classMethod<std::int32_t(std::int32_t)>("missing:"));

  // BaseHost's factory makes a Layer, so the instance selectors below can cast to it.
  ObjectRef layer = base->makeInstance();
  EXPECT_TRUE(layer->method<std::uint32_t()>("contextId"));
  EXPECT_FALSE(layer->method<std::int32_t()>("contextId"));
}

TEST_F(ClassRegistryTest, InstancesComeFromTheNearestFactoryAndAnswerThroughTheirClass) {
  ObjectRef derived = registry_.lookUpClass("DerivedHost")->makeInstance();
  // The inherited factory is given DerivedHost, so the instance reports DerivedHost as its class.
  ASSERT_NE(dynamic_cast<Layer*>(derived.get()), nullptr) << "the base's factory is inherited";
  EXPECT_EQ(derived->objectClass()->name(), "DerivedHost");
  EXPECT_TRUE(derived->isKindOfClass("BaseHost"));
  EXPECT_TRUE(derived->respondsToSelector("setContextId:"));
  // Object::respondsToSelector asks the instance side, and label is a class method.
  EXPECT_FALSE(derived->respondsToSelector("label"));

  // The bound function is used at once, while derived still lives.
  derived->method<void(std::uint32_t)>("setContextId:")(7);
  EXPECT_EQ(derived->method<std::uint32_t()>("contextId")(), 7u);

  ObjectRef plain = registry_.lookUpClass("Proxy")->makeInstance();
  ASSERT_NE(plain, nullptr) << "a class without a factory makes plain objects";
  EXPECT_EQ(plain->objectClass(), registry_.lookUpClass("Proxy"));
  EXPECT_FALSE(plain->isKindOfClass("NSObject"));
}

using MethodForSelectorDeathTest = ClassRegistryTest;

// methodForSelector tells a missing class or wrong signature (empty result) from a class that
// lacks the selector (a stub that dies when called).
TEST_F(MethodForSelectorDeathTest, KeepsTheTwoFailuresApart) {
  using Doubler = std::int32_t(std::int32_t);
  EXPECT_FALSE(methodForSelector<Doubler>(nullptr, "doubled:")) << "missing class";
  EXPECT_FALSE(methodForSelector<std::int64_t()>(registry_.lookUpClass("BaseHost"), "doubled:"))
      << "declared with another signature";
  EXPECT_EQ(methodForSelector<Doubler>(registry_.lookUpClass("DerivedHost"), "doubled:")(4), 8);

  // A class without the selector still hands out an implementation; calling it is fatal.
  auto stub = methodForSelector<Doubler>(registry_.lookUpClass("Proxy"), "doubled:");
  ASSERT_TRUE(stub);
  // The regex escapes the plus sign that marks a class-side selector in the message.
  EXPECT_DEATH(stub(1), "unrecognized selector \\+doubled: sent to class Proxy");
}

// Text forms: i32, u32, i64, u64, f64, cstr, ptr and bool, with a returned function pointer
// written in brackets; types outside that set, such as std::string or ObjectRef, are not known.
TEST(CSignatureTest, TextFollowsTheRecordGrammar) {
  using Upload = std::int32_t (*)(const char*, std::uint32_t);
  EXPECT_EQ(CSignature<void()>::text(), "void()");
  EXPECT_EQ(CSignature<std::int32_t(const char*, std::uint32_t)>::text(), "i32(cstr,u32)");
  EXPECT_EQ(CSignature<Upload()>::text(), "[i32(cstr,u32)]()");
  // Extra parentheses keep the template's commas from splitting the macro arguments.
  EXPECT_EQ((CSignature<bool(std::int64_t, std::uint64_t, double, void*)>::text()),
            "bool(i64,u64,f64,ptr)");
  EXPECT_FALSE(CSignature<std::string()>::kKnown);
  EXPECT_FALSE(CSignature<void(ObjectRef)>::kKnown);
}

}  // namespace
}  // namespace korvo::platform
