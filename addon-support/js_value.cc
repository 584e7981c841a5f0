/*
 * Builders of script values that ignore each Node-API status. Each answers its result as it was
 * left, which is nullptr when the call did not set it.
 */
#include "addon-support/js_value.h"

#include <algorithm>

namespace korvo::addon {

napi_value undefinedValue(napi_env env) {
  napi_value result = nullptr;
  napi_get_undefined(env, &result);
  return result;
}

napi_value booleanValue(napi_env env, bool value) {
  napi_value result = nullptr;
  napi_get_boolean(env, value, &result);
  return result;
}

napi_value stringValue(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  // ASCII reads the same as Latin-1, which V8 takes without decoding.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // "abc" takes the Latin-1 path. "é" (two bytes, each at least 0x80) goes through UTF-8 decoding.
  if (ascii) {
    napi_create_string_latin1(env, text.data(), text.size(), &result);
  } else {
    napi_create_string_utf8(env, text.data(), text.size(), &result);
  }
  return result;
}

napi_value stringOrNull(napi_env env, const std::optional<std::string>& text) {
  // Absent text gives script null. Any present text, even an empty one, gives a string.
  if (text) return stringValue(env, *text);
  napi_value result = nullptr;
  napi_get_null(env, &result);
  return result;
}

}  // namespace korvo::addon
