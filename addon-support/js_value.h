// Script values the addons answer with: undefined, booleans, and strings made
// from UTF-8 text, null standing for no text. Called by the addons' script functions and
// invokers on the script thread; each answers nullptr when Node-API fails.
#pragma once

#include <node_api.h>

#include <optional>
#include <string>
#include <string_view>

namespace korvo::addon {

napi_value undefinedValue(napi_env env);
napi_value booleanValue(napi_env env, bool value);
napi_value stringValue(napi_env env, std::string_view text);
napi_value stringOrNull(napi_env env, const std::optional<std::string>& text);

}  // namespace korvo::addon
