// Classes that arrive with loaded code: records exported by a framework, and a library that
// registers from a static object into the one shared registry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/class_registry/class_registry.h"

namespace korvo::platform {
namespace {

// Closes the library on destruction; close() nulls the handle, so an explicit close followed by
// the destructor unloads only once.
struct DlHandle {
  explicit DlHandle(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~DlHandle() { close(); }
  void close() {
    if (handle != nullptr) dlclose(handle);
    handle = nullptr;
  }
  void* handle;
};

TEST(ClassRegistryRecordsTest, RecordsAreFoundOnlyWhileTheirImageIsAdded) {
  DlHandle framework(RECORD_FIXTURE_PATH);
  ASSERT_NE(framework.handle, nullptr) << dlerror();
  ClassRegistry registry;
  // Loading the library alone puts nothing in this registry; its records are read only once the
  // image is added.
  EXPECT_EQ(registry.lookUpClass("RecordEngine"), nullptr) << "image not added yet";

  registry.addImage(framework.handle);
  ClassRef engine = registry.lookUpClass("RecordEngine");
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(registry.lookUpClass("RecordEngine"), engine);
  EXPECT_TRUE(engine->isSubclassOfClass("NSObject"));
  EXPECT_TRUE(engine->respondsToSelector("getAdder"));
  EXPECT_FALSE(engine->respondsToSelector("missing"));
  // The record declares answer as i32(), the same text as CSignature<std::int32_t()>, so
  // Method::as casts the record's pointer back and calls it.
  EXPECT_EQ(engine->classMethod<std::int32_t()>("answer")(), 42);

  // The way a caller reaches a framework's private function: getter, then the address.
  using Adder = std::int32_t (*)(std::int32_t, std::int32_t);
  // Adder() has the text [i32(i32,i32)](), which is what the record declares for getAdder.
  auto getter = methodForSelector<Adder()>(engine, "getAdder");
  ASSERT_TRUE(getter);
  EXPECT_EQ(getter()(20, 22), 42);
  // The text i64() differs from the record's i32(), so the lookup is empty.
  EXPECT_FALSE(engine->classMethod<std::int64_t()>("answer")) << "record declares i32()";
  EXPECT_FALSE((engine->classMethod<Adder(std::int32_t)>("getAdder")));

  // Removing the image takes its record classes out again.
  registry.removeImage(framework.handle);
  EXPECT_EQ(registry.lookUpClass("RecordEngine"), nullptr);
}

TEST(ClassRegistryRecordsTest, DamagedOrForeignRecordsAreAbsent) {
  DlHandle framework(RECORD_FIXTURE_PATH);
  ASSERT_NE(framework.handle, nullptr) << dlerror();
  ClassRegistry registry;
  registry.addImage(framework.handle);
  struct Case {
    const char* name;
    bool found;
  };
  // Each case matches one record in record_fixture.cc; only well-formed records whose superclass
  // is known are found.
  const Case cases[] = {
      {"RecordEngine", true},
      {"RootRecord", true},
      {"MisnamedRecord", false},  // its record names another class
      {"SomethingElse", false},   // no symbol under that name
      {"FutureRecord", false},    // a record version this registry does not know
      {"OrphanRecord", false},    // superclass not registered
      {"MissingMethods", false},  // a count without a table
      {"NullImp", false},
      {"NoRecordAtAll", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registry.lookUpClass(c.name) != nullptr, c.found) << c.name;
  }
  // A record with a null superclass becomes a root class.
  EXPECT_FALSE(registry.lookUpClass("RootRecord")->isSubclassOfClass("NSObject"));
}

TEST(ClassRegistryRecordsTest, ClassesOfAnImageLoadedTwiceStayUntilBothAreRemoved) {
  DlHandle first(RECORD_FIXTURE_PATH);
  DlHandle second(RECORD_FIXTURE_PATH);
  // dlopen of one path hands back the same handle twice and counts the loads.
  ASSERT_EQ(first.handle, second.handle) << "the loader counts a second load of one file";
  ClassRegistry registry;
  registry.addImage(first.handle);
  registry.addImage(second.handle);
  ASSERT_NE(registry.lookUpClass("RecordEngine"), nullptr);
  registry.removeImage(first.handle);
  // Two adds of one handle need two removes; after the first the class is still there.
  EXPECT_NE(registry.lookUpClass("RecordEngine"), nullptr);
  registry.removeImage(second.handle);
  EXPECT_EQ(registry.lookUpClass("RecordEngine"), nullptr);
}

TEST(ClassRegistryRegistrarTest, StaticRegistrarRegistersInTheSharedRegistryWhileLoaded) {
  // The free lookUpClass asks the shared registry, which the library's static registrar fills when
  // it is loaded.
  ASSERT_EQ(lookUpClass("RegistrarFixture"), nullptr);
  DlHandle library(REGISTRAR_FIXTURE_PATH);
  ASSERT_NE(library.handle, nullptr) << dlerror();

  ClassRef cls = lookUpClass("RegistrarFixture");
  ASSERT_NE(cls, nullptr);
  auto fetch = cls->classMethod<ObjectRef()>("fetchShared");
  ASSERT_TRUE(fetch);
  ObjectRef configuration = fetch();
  ASSERT_NE(configuration, nullptr);
  ASSERT_TRUE(configuration->isKindOfClass("NSObject"));
  auto save = configuration->method<std::int32_t()>("save");
  ASSERT_TRUE(save);
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(save(), 2) << "the object made by the library's factory keeps its state";

  // Every function, object and class reference holds code from the library, so all are released
  // before it is unloaded.
  save = nullptr;
  configuration.reset();
  fetch = nullptr;
  cls.reset();
  library.close();
  // Unloading runs the registrar's destructor, which takes the class out of the shared registry.
  EXPECT_EQ(lookUpClass("RegistrarFixture"), nullptr) << "unloading unregisters";
}

}  // namespace
}  // namespace korvo::platform
