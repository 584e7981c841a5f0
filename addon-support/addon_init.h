// How an addon is registered with Node: its AddonInit runs with the environment
// and the exports object when the addon is loaded. Each addon expands one of the
// macros below once, at file scope; AddonInit runs on the loading script thread.
#pragma once

#include <node_api.h>

#include <cstdint>

namespace korvo::addon {

// The Node-API version every addon is built for and reports.
inline constexpr std::int32_t kNodeApiVersion = 8;

// Answers the exports object, or nullptr when the addon could not set itself up.
using AddonInit = napi_value (*)(napi_env env, napi_value exports);

// The record Node takes from an addon that registers at load time rather than
// through the exported entry. The module name stays the build macro's name,
// unexpanded, as addons built without node-gyp report it.
constexpr napi_module moduleRecord(AddonInit init, const char* sourceFile) {
  return napi_module{1, 0, sourceFile, init, "NODE_GYP_MODULE_NAME", nullptr, {}};
}

}  // namespace korvo::addon

// Registration through the exported entry, which Node looks for after loading.
#define KORVO_ADDON_INIT(init)                                                          \
  extern "C" NAPI_MODULE_EXPORT std::int32_t node_api_module_get_api_version_v1(void) { \
    return ::korvo::addon::kNodeApiVersion;                                             \
  }                                                                                     \
  extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env,        \
                                                                   napi_value exports) { \
    return (init)(env, exports);                                                        \
  }

// Registration through a module record handed to Node while the addon's code is
// being loaded, before Node looks for the exported entry.
#define KORVO_ADDON_MODULE_RECORD(init)                                                  \
  namespace {                                                                            \
  napi_module korvoAddonModule = ::korvo::addon::moduleRecord((init), __FILE__);         \
  __attribute__((constructor)) void korvoRegisterAddonModule() {                         \
    napi_module_register(&korvoAddonModule);                                             \
  }                                                                                      \
  }
