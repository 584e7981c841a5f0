// What each registration way hands Node when an addon is loaded: the exported
// version query, or a module record given to napi_module_register by the
// addon's own code while it loads.
#include <dlfcn.h>
#include <node_api.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

// The last record handed over; a loaded library stays loaded, so a repeated
// run may see the record of an earlier one.
napi_module gRegistered{};

}  // namespace

// Stands in for Node's: the record fixture calls it from its load-time initializer.
extern "C" __attribute__((visibility("default"))) void napi_module_register(napi_module* module) {
  gRegistered = *module;
}

namespace {

void* load(const char* path) {
  // Lazy: the fixtures' other Node-API calls are never made here.
  void* handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  return handle;
}

// The file holding the code at `address`.
std::string fileOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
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

TEST(AddonRegistration, RecordOfTheLoadedAddonIsHandedOverWhileLoading) {
  void* handle = load(RECORD_FIXTURE_PATH);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(gRegistered.nm_version, 1);
  ASSERT_NE(gRegistered.nm_register_func, nullptr);
  EXPECT_EQ(fileOf(reinterpret_cast<const void*>(gRegistered.nm_register_func)),
            std::string(RECORD_FIXTURE_PATH));
  EXPECT_EQ(dlsym(handle, "napi_register_module_v1"), nullptr);
  dlclose(handle);
}

}  // namespace
