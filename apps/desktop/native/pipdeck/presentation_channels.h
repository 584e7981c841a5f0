// The two channels to the script side: host actions and presentation
// activity, each a JsCallbackChannel that the script installs with its
// setter and that calls its handler with the global object as `this`. The
// setters, stopHost and the teardown run on script threads, the emitters on
// the main thread; each slot's lock keeps it consistent between them.
#pragma once

#include <node_api.h>

#include <string>

namespace korvo::pipdeck {

// setHostActionHandler(fn), setPresentationActivityHandler(fn): any call
// removes the old handler (its queued events are dropped); exactly one
// function argument installs a new one.
napi_value SetHostActionHandler(napi_env env, napi_callback_info info);
napi_value SetPresentationActivityHandler(napi_env env, napi_callback_info info);

// Main thread; never blocks. Dropped without a handler, without a session,
// and (host actions) without a scope or a presentation.
void EmitHostAction(const std::string& sessionID, const std::string& scope, const std::string& presentationID,
                    const std::string& turnID, double x, double y);
void EmitPresentationActivity(const std::string& sessionID, bool active);

// stopHost: both handlers go, and with them every event still queued.
void abortPresentationChannels();
// The teardown of `env`: the slots let go of the channels made in it, which
// Node ends itself, so that no emit reaches a channel Node has freed.
void forgetPresentationChannels(napi_env env);

}  // namespace korvo::pipdeck
