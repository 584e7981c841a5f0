// Small argument readers shared by the facility files of the test control
// addon. Script thread only.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "addon-support/export_table.h"
#include "addon-support/js_value.h"
#include "platform/geometry/geometry.h"

namespace korvo::testing {

// The call's argument at `index`, or nullptr when fewer were passed.
napi_value argumentAt(napi_env env, napi_callback_info info, std::size_t index);

// A number that is a 32-bit integer; anything else (another type, a fraction,
// NaN, an infinity, out of range) throws a TypeError and answers nothing.
std::optional<std::int32_t> int32Argument(napi_env env, napi_callback_info info, std::size_t index);
// A finite number; anything else throws a TypeError and answers nothing.
std::optional<double> doubleArgument(napi_env env, napi_callback_info info, std::size_t index);
bool booleanArgument(napi_env env, napi_callback_info info, std::size_t index);
// The UTF-8 bytes of a string argument, or a Buffer's bytes; nothing otherwise.
std::optional<std::string> bytesOf(napi_env env, napi_value value);

// A number (whole numbers within 64 bits as integers), a boolean or a
// string's UTF-8 text; nothing for any other value.
using ScalarValue = std::variant<std::int64_t, double, bool, std::string>;
std::optional<ScalarValue> scalarOf(napi_env env, napi_value value);

// A string argument's text; anything else throws a TypeError and answers nothing.
std::optional<std::string> stringArgument(napi_env env, napi_callback_info info, std::size_t index);

// Calls `visit` with each own enumerable property's name and value, in order,
// until it answers false; false when that happened or `object` is no object.
bool forEachProperty(napi_env env, napi_value object,
                     const std::function<bool(napi_value name, napi_value value)>& visit);

// An array with `make(item)` for each item.
template <typename Items, typename Make>
napi_value listValue(napi_env env, const Items& items, Make make) {
  napi_value list;
  napi_create_array_with_length(env, items.size(), &list);
  std::uint32_t index = 0;
  for (const auto& item : items) napi_set_element(env, list, index++, make(item));
  return list;
}

using addon::booleanValue;
napi_value numberValue(napi_env env, double value);
// [x, y, width, height].
napi_value rectValue(napi_env env, const platform::Rect& rect);
// A rectangle from [x, y, width, height] of finite numbers; nothing otherwise.
std::optional<platform::Rect> rectOf(napi_env env, napi_value value);

// A plain object holding `functions`, one facility's controls.
napi_value controlObject(napi_env env, std::span<const addon::ExportEntry> functions);

}  // namespace korvo::testing
