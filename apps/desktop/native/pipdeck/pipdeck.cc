// The pipdeck addon: "abiVersion" and the 14 script functions of the
// presentation host. Each reads and checks its arguments on the calling
// script thread, does its work on the main thread (RunOnMainThread; inline
// when the script thread is the main thread, as in Electron's main process)
// and answers undefined, a boolean or a status object; while no thread serves
// the main loop, its no-op value at once. Nothing throws.
#include <node_api.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"
#include "addon-support/js_read.h"
#include "addon-support/js_value.h"
#include "addon-support/read_string_arg.h"
#include "apps/desktop/native/pipdeck/bundled_hosted_presentation_providers.h"
#include "apps/desktop/native/pipdeck/pipdeck_state.h"
#include "apps/desktop/native/pipdeck/presentation_channels.h"
#include "platform/runloop/main_queue.h"
#include "platform/runloop/node/node_pump.h"
#include "platform/runloop/node/script_run_sync.h"

namespace korvo::pipdeck {
namespace {

constexpr std::uint32_t kAbiVersion = 6;

// One per loaded addon, on the main thread only; never destroyed, so that
// nothing of it runs after the platform it uses is gone.
PipdeckState& pipdeck() {
  static auto* state = new PipdeckState(KorvoCreateBundledHostedPresentationProviders,
                                        {EmitPresentationActivity, EmitHostAction});
  return *state;
}

// The work runs on the main thread, inline when the script thread is the
// main thread. While no thread serves the main loop (a worker loaded pipdeck
// and Node's own thread has not, or that thread has begun to exit) it never
// runs and the call answers `unserved` at once; so too when Node stops the
// calling worker while it waits.
template <typename Work>
void RunOnMainThread(napi_env env, Work work) {
  platform::runSyncFromScript(env, work);
}

template <typename Work, typename Result>
Result RunOnMainThread(napi_env env, Work work, Result unserved) {
  Result result = std::move(unserved);
  platform::runSyncFromScript(env, [&] { result = work(); });
  return result;
}

// What startHost answers while no thread serves the main loop. startProvider
// answers its own no-op status then, as for a call it cannot act on.
HostedPresentationStatus mainThreadUnavailable() {
  return HostedPresentationStatus::unavailable(kMainThreadUnavailable);
}

// The arguments the caller passed, at most N of them read.
template <std::size_t N>
struct Arguments {
  Arguments(napi_env env, napi_callback_info info) {
    napi_get_cb_info(env, info, &count, values, nullptr, nullptr);
  }
  std::size_t count = N;
  napi_value values[N] = {};
};

std::optional<std::string> NapiString(napi_env env, napi_value value) { return addon::readStringArg(env, value); }

std::optional<std::string> memberString(napi_env env, napi_value object, const char* name) {
  return NapiString(env, addon::namedProperty(env, object, name));
}

double memberNumber(napi_env env, napi_value object, const char* name) {
  return addon::readNumber(env, addon::namedProperty(env, object, name)).value_or(0);
}

bool memberBool(napi_env env, napi_value object, const char* name) {
  return addon::readBool(env, addon::namedProperty(env, object, name)).value_or(false);
}

// NSObjectToNapi for a status: its members as a plain object.
napi_value NSObjectToNapi(napi_env env, const HostedPresentationStatus& status) {
  napi_value object = nullptr;
  napi_create_object(env, &object);
  napi_set_named_property(env, object, "state", addon::stringValue(env, status.state));
  if (status.reason) napi_set_named_property(env, object, "reason", addon::stringValue(env, *status.reason));
  if (status.recoverable) {
    napi_set_named_property(env, object, "recoverable", addon::booleanValue(env, *status.recoverable));
  }
  return object;
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  return text && !text->empty() ? text : std::nullopt;
}

napi_value StartHost(napi_env env, napi_callback_info) {
  return NSObjectToNapi(
      env, RunOnMainThread(env, [] { return pipdeck().EnsurePipdeckStarted(); }, mainThreadUnavailable()));
}

napi_value StopHost(napi_env env, napi_callback_info) {
  RunOnMainThread(env, [] { pipdeck().stopHost(); });
  // The inactive reports the host's stop queued go with the channels.
  abortPresentationChannels();
  return addon::undefinedValue(env);
}

napi_value StartProvider(napi_env env, napi_callback_info info) {
  const Arguments<1> args(env, info);
  const auto resourceID = args.count == 1 ? nonEmpty(NapiString(env, args.values[0])) : std::nullopt;
  const auto noOp = HostedPresentationStatus::unavailable(kUnsupportedProvider);
  if (!resourceID) return NSObjectToNapi(env, noOp);
  return NSObjectToNapi(env, RunOnMainThread(env, [&] { return pipdeck().startProvider(*resourceID); }, noOp));
}

napi_value StopProvider(napi_env env, napi_callback_info info) {
  const Arguments<1> args(env, info);
  const auto resourceID = args.count == 1 ? nonEmpty(NapiString(env, args.values[0])) : std::nullopt;
  if (resourceID) RunOnMainThread(env, [&] { pipdeck().stopProvider(*resourceID); });
  return addon::undefinedValue(env);
}

napi_value GetProviderStatus(napi_env env, napi_callback_info info) {
  const Arguments<1> args(env, info);
  const auto resourceID = args.count == 1 ? nonEmpty(NapiString(env, args.values[0])) : std::nullopt;
  if (!resourceID) return NSObjectToNapi(env, unsupportedProviderStatus());
  return NSObjectToNapi(
      env, RunOnMainThread(env, [&] { return pipdeck().getProviderStatus(*resourceID); }, unsupportedProviderStatus()));
}

napi_value ConfigureHost(napi_env env, napi_callback_info info) {
  const Arguments<1> args(env, info);
  if (args.count != 1) return addon::undefinedValue(env);
  const napi_value object = args.values[0];
  const HostLabels labels{memberString(env, object, "closeTurnLabel"), memberString(env, object, "moreLabel"),
                          memberString(env, object, "hideLabel"),
                          memberString(env, object, "hideCurrentSessionLabel"),
                          memberString(env, object, "hideAllSessionsLabel")};
  RunOnMainThread(env, [&] { pipdeck().configureHost(labels); });
  return addon::undefinedValue(env);
}

napi_value UpdatePresentationLayout(napi_env env, napi_callback_info info) {
  const Arguments<1> args(env, info);
  if (args.count != 1) return addon::undefinedValue(env);
  const napi_value object = args.values[0];
  const auto sessionID = memberString(env, object, "sessionId");
  const napi_value viewport = addon::namedProperty(env, object, "viewport");
  const auto handle = addon::readBuffer(env, addon::namedProperty(env, object, "ownerNativeHandle"));
  if (!sessionID || viewport == nullptr || !handle || handle->size() < kOwnerNativeHandleBytes) {
    return addon::undefinedValue(env);
  }
  PresentationLayoutUpdate update;
  update.sessionID = *sessionID;
  std::copy_n(handle->begin(), kOwnerNativeHandleBytes, update.ownerNativeHandle.begin());
  update.viewport = {memberNumber(env, viewport, "x"), memberNumber(env, viewport, "y"),
                     memberNumber(env, viewport, "width"), memberNumber(env, viewport, "height")};
  update.zoomFactor = memberNumber(env, object, "zoomFactor");
  update.visible = memberBool(env, object, "visible");
  update.reducedMotion = memberBool(env, object, "reducedMotion");
  update.hiddenTurnID = acceptedHiddenTurnID(memberString(env, object, "hiddenTurnId"));
  RunOnMainThread(env, [&] { pipdeck().updatePresentationLayout(update); });
  return addon::undefinedValue(env);
}

napi_value ClearPresentationLayout(napi_env env, napi_callback_info info) {
  const Arguments<1> args(env, info);
  const auto sessionID = args.count == 1 ? NapiString(env, args.values[0]) : std::nullopt;
  if (sessionID) RunOnMainThread(env, [&] { pipdeck().clearPresentationLayout(*sessionID); });
  return addon::undefinedValue(env);
}

napi_value SetSessionHidden(napi_env env, napi_callback_info info) {
  const Arguments<2> args(env, info);
  if (args.count != 2) return addon::undefinedValue(env);
  const auto sessionID = NapiString(env, args.values[0]);
  const auto hidden = addon::readBool(env, args.values[1]);
  if (sessionID && hidden && isHideableSessionID(*sessionID)) {
    RunOnMainThread(env, [&] { pipdeck().setSessionHidden(*sessionID, *hidden); });
  }
  return addon::undefinedValue(env);
}

napi_value SetMenuOpen(napi_env env, napi_callback_info info) {
  const Arguments<2> args(env, info);
  if (args.count != 2) return addon::undefinedValue(env);
  const auto sessionID = nonEmpty(NapiString(env, args.values[0]));
  const auto open = addon::readBool(env, args.values[1]);
  if (sessionID && open) RunOnMainThread(env, [&] { pipdeck().setMenuOpen(*sessionID, *open); });
  return addon::undefinedValue(env);
}

napi_value UpsertBitmapPresentation(napi_env env, napi_callback_info info) {
  const Arguments<1> args(env, info);
  if (args.count != 1) return addon::booleanValue(env, false);
  const napi_value object = args.values[0];
  auto resourceId = memberString(env, object, "resourceId");
  auto presentationId = memberString(env, object, "presentationId");
  auto sessionId = memberString(env, object, "sessionId");
  auto turnId = memberString(env, object, "turnId");
  const napi_value buffer = addon::namedProperty(env, object, "bitmap");
  const std::uint32_t revision = addon::readUint32(env, addon::namedProperty(env, object, "revision")).value_or(0);
  // The bytes are looked at only once no getter can run script that detaches them.
  const auto bitmap = acceptBitmapPresentation({std::move(resourceId), std::move(presentationId), std::move(sessionId),
                                                std::move(turnId), addon::readBuffer(env, buffer), revision});
  if (!bitmap) return addon::booleanValue(env, false);
  return addon::booleanValue(env,
                             RunOnMainThread(env, [&] { return pipdeck().upsertBitmapPresentation(*bitmap); }, false));
}

napi_value RemoveBitmapPresentation(napi_env env, napi_callback_info info) {
  const Arguments<1> args(env, info);
  if (args.count != 1) return addon::booleanValue(env, false);
  const napi_value object = args.values[0];
  const auto presentationID = nonEmpty(memberString(env, object, "presentationId"));
  if (!isBrowserUseResource(memberString(env, object, "resourceId")) || !presentationID) {
    return addon::booleanValue(env, false);
  }
  return addon::booleanValue(
      env, RunOnMainThread(env, [&] { return pipdeck().removeBitmapPresentation(*presentationID); }, false));
}

// Runs while the pump is still attached (cleanup hooks run in reverse), so
// the host stops on a working main loop. Channels made in `env` are Node's
// to end; only the slots let go of them.
void tearDown(void* data) {
  forgetPresentationChannels(static_cast<napi_env>(data));
  if (platform::isMainThread()) pipdeck().stopHost();
}

napi_value Init(napi_env env, napi_value exports) {
  // On the main thread without the loop no card could move and no provider
  // call arrive: the load fails with the script error, and a later load
  // tries again.
  if (platform::attachMainRunLoopToNode(env) == platform::NodeAttachment::kUnavailable) return nullptr;
  napi_add_env_cleanup_hook(env, tearDown, env);
  napi_value abiVersion = nullptr;
  napi_create_uint32(env, kAbiVersion, &abiVersion);
  napi_set_named_property(env, exports, "abiVersion", abiVersion);
  static constexpr addon::ExportEntry kExportTable[] = {
      {"startHost", StartHost},
      {"stopHost", StopHost},
      {"startProvider", StartProvider},
      {"stopProvider", StopProvider},
      {"getProviderStatus", GetProviderStatus},
      {"configureHost", ConfigureHost},
      {"setHostActionHandler", SetHostActionHandler},
      {"setPresentationActivityHandler", SetPresentationActivityHandler},
      {"updatePresentationLayout", UpdatePresentationLayout},
      {"clearPresentationLayout", ClearPresentationLayout},
      {"setSessionHidden", SetSessionHidden},
      {"setMenuOpen", SetMenuOpen},
      {"upsertBitmapPresentation", UpsertBitmapPresentation},
      {"removeBitmapPresentation", RemoveBitmapPresentation},
  };
  addon::installExportTable(env, exports, kExportTable);
  return exports;
}

}  // namespace
}  // namespace korvo::pipdeck

KORVO_ADDON_MODULE_RECORD(korvo::pipdeck::Init)
