// What pipdeck.node hands Node when it is loaded: a module record, given to
// napi_module_register by its load-time initializer, and no exported
// registration entry; and the functions it exports for other code.
#include <dlfcn.h>
#include <node_api.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/desktop/native/pipdeck/bundled_hosted_presentation_providers.h"
#include "apps/desktop/native/pipdeck/korvo_pip_icon_data.h"
#include "extensions/computerControl/native/macos/korvo_create_computer_use_presentation_provider.h"

namespace {

napi_module gRegistered{};
int gRegistrations = 0;

}  // namespace

// Stands in for Node's: the addon calls it while it loads.
extern "C" __attribute__((visibility("default"))) void napi_module_register(napi_module* module) {
  gRegistered = *module;
  ++gRegistrations;
}

namespace {

// The Itanium names of the three exported functions.
constexpr char kIconData[] = "_ZN5korvo7pipdeck16KorvoPIPIconDataEb";
constexpr char kBundledProviders[] =
    "_ZN5korvo7pipdeck45KorvoCreateBundledHostedPresentationProvidersERKSt10shared_ptrINS0_"
    "35KorvoHostedPresentationProviderSinkEE";
constexpr char kComputerUseProvider[] =
    "_ZN5korvo16computer_control42KorvoCreateComputerUsePresentationProviderERKSt10shared_ptrINS_7pipdeck"
    "35KorvoHostedPresentationProviderSinkEE";

TEST(PipdeckRegistration, TheRecordIsHandedOverWhileLoadingAndNothingElseRegisters) {
  // Lazy: the addon's other Node-API calls are never made here.
  void* handle = dlopen(PIPDECK_ADDON_PATH, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(gRegistrations, 1);
  EXPECT_EQ(gRegistered.nm_version, 1);
  EXPECT_EQ(gRegistered.nm_flags, 0u);
  EXPECT_STREQ(gRegistered.nm_modname, "NODE_GYP_MODULE_NAME");
  EXPECT_NE(gRegistered.nm_register_func, nullptr);
  EXPECT_EQ(gRegistered.nm_priv, nullptr);
  EXPECT_EQ(dlsym(handle, "napi_register_module_v1"), nullptr);
  EXPECT_EQ(dlsym(handle, "node_api_module_get_api_version_v1"), nullptr);

  const auto iconData = reinterpret_cast<decltype(&korvo::pipdeck::KorvoPIPIconData)>(dlsym(handle, kIconData));
  ASSERT_NE(iconData, nullptr) << dlerror();
  const std::vector<std::uint8_t> close = iconData(true);
  const std::vector<std::uint8_t> more = iconData(false);
  EXPECT_EQ(std::string(close.begin(), close.begin() + 4), "<svg");
  EXPECT_NE(close, more);
  EXPECT_EQ(iconData(true), close);

  const auto bundled = reinterpret_cast<decltype(&korvo::pipdeck::KorvoCreateBundledHostedPresentationProviders)>(
      dlsym(handle, kBundledProviders));
  ASSERT_NE(bundled, nullptr) << dlerror();
  // The one provider with a source of its own.
  const auto providers = bundled(nullptr);
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_EQ(providers[0]->resourceID(), "korvo-computer-use-presentation-provider");
  EXPECT_EQ(providers[0]->providerID(), "computer-use");

  const auto computerUse =
      reinterpret_cast<decltype(&korvo::computer_control::KorvoCreateComputerUsePresentationProvider)>(
          dlsym(handle, kComputerUseProvider));
  ASSERT_NE(computerUse, nullptr) << dlerror();
  const auto provider = computerUse(nullptr);
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->status().state, "idle");
  EXPECT_NE(provider, computerUse(nullptr)) << "a new provider each time";
}

}  // namespace
