// What each registration way hands Node when an addon is loaded: the exported
// version query, or the module record given to napi_module_register.
#include <dlfcn.h>
#include <node_api.h>

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

napi_module gRegistered{};
int gRegistrations = 0;

}  // namespace

// Stands in for Node's: the record fixture calls it from its load-time initializer.
extern "C" __attribute__((visibility("default"))) void napi_module_register(napi_module* module) {
  gRegistered = *module;
  ++gRegistrations;
}

namespace {

void* load(const char* path) {
  // Lazy: the fixtures' other Node-API calls are never made here.
  void* handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  return handle;
}

TEST(AddonRegistration, ExportedEntryAnswersVersionEight) {
  void* handle = load(SYMBOL_FIXTURE_PATH);
  ASSERT_NE(handle, nullptr);
  auto version =
      reinterpret_cast<std::int32_t (*)()>(dlsym(handle, "node_api_module_get_api_version_v1"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 8);
  EXPECT_NE(dlsym(handle, "napi_register_module_v1"), nullptr);
  dlclose(handle);
}

TEST(AddonRegistration, RecordIsHandedOverWhileLoading) {
  void* handle = load(RECORD_FIXTURE_PATH);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(gRegistrations, 1);
  EXPECT_EQ(gRegistered.nm_version, 1);
  EXPECT_EQ(gRegistered.nm_flags, 0u);
  EXPECT_NE(gRegistered.nm_register_func, nullptr);
  EXPECT_STREQ(gRegistered.nm_modname, "NODE_GYP_MODULE_NAME");
  EXPECT_NE(std::strstr(gRegistered.nm_filename, "record_fixture_addon.cc"), nullptr);
  EXPECT_EQ(gRegistered.nm_priv, nullptr);
  EXPECT_EQ(dlsym(handle, "napi_register_module_v1"), nullptr);
  dlclose(handle);
}

}  // namespace
