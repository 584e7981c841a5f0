/*
 * Reads call arguments and script values for the control facilities, and builds the numbers,
 * rectangles and control objects handed back. The typed argument readers all fetch through
 * argumentAt, so a missing argument arrives as nullptr and fails the type check like any other
 * wrong value. On a mismatch they throw a TypeError and answer nothing, so a caller should return
 * at once while the exception is pending. bytesOf, scalarOf and rectOf convert a value the script
 * passed and answer nothing instead of throwing.
 */
#include "tests/control-addon/control_support.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "addon-support/read_string_arg.h"

namespace korvo::testing {
namespace {

// A value napi_get_value_bool rejects leaves result at its false start, so a non-boolean reads as
// false.
bool booleanArgumentValue(napi_env env, napi_value value) {
  bool result = false;
  napi_get_value_bool(env, value, &result);
  return result;
}

}  // namespace

napi_value argumentAt(napi_env env, napi_callback_info info, std::size_t index) {
  // napi_get_cb_info fills at most argc slots and then writes the real count back into argc; for
  // index 2 with one argument passed, argc becomes 1 and nullptr comes back.
  std::size_t argc = index + 1;
  std::vector<napi_value> argv(argc, nullptr);
  napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
  return index < argc ? argv[index] : nullptr;
}

std::optional<std::int32_t> int32Argument(napi_env env, napi_callback_info info, std::size_t index) {
  napi_value argument = argumentAt(env, info, index);
  napi_valuetype type;
  double value = 0;
  // Only a whole number within int32 passes: 3.0 gives 3, while 3.5, NaN or 2147483648 all fall
  // through to the TypeError.
  if (argument != nullptr && napi_typeof(env, argument, &type) == napi_ok && type == napi_number &&
      napi_get_value_double(env, argument, &value) == napi_ok && std::isfinite(value) &&
      std::trunc(value) == value && value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(value);
  }
  const std::string message = "argument " + std::to_string(index) + " must be a 32-bit integer";
  napi_throw_type_error(env, nullptr, message.c_str());
  return std::nullopt;
}

std::optional<double> doubleArgument(napi_env env, napi_callback_info info, std::size_t index) {
  napi_value argument = argumentAt(env, info, index);
  napi_valuetype type;
  double value = 0;
  if (argument != nullptr && napi_typeof(env, argument, &type) == napi_ok && type == napi_number &&
      napi_get_value_double(env, argument, &value) == napi_ok && std::isfinite(value)) {
    return value;
  }
  const std::string message = "argument " + std::to_string(index) + " must be a finite number";
  napi_throw_type_error(env, nullptr, message.c_str());
  return std::nullopt;
}

// Nothing is thrown here: a missing argument, a truthy number or a string all read as false, and
// only a passed true gives true.
bool booleanArgument(napi_env env, napi_callback_info info, std::size_t index) {
  napi_value argument = argumentAt(env, info, index);
  return argument != nullptr && booleanArgumentValue(env, argument);
}

std::optional<std::string> bytesOf(napi_env env, napi_value value) {
  bool isBuffer = false;
  // A Buffer's bytes are copied as they stand, with its length rather than a terminator deciding
  // where they end; any other value is read as a string.
  if (value != nullptr && napi_is_buffer(env, value, &isBuffer) == napi_ok && isBuffer) {
    void* data = nullptr;
    std::size_t length = 0;
    napi_get_buffer_info(env, value, &data, &length);
    return std::string(static_cast<const char*>(data), length);
  }
  return addon::readStringArg(env, value, addon::EmbeddedNul::kKeep);
}

std::optional<ScalarValue> scalarOf(napi_env env, napi_value value) {
  napi_valuetype type;
  if (value == nullptr || napi_typeof(env, value, &type) != napi_ok) return std::nullopt;
  if (type == napi_boolean) return booleanArgumentValue(env, value);
  if (type == napi_string) {
    auto text = addon::readStringArg(env, value, addon::EmbeddedNul::kKeep);
    if (text) return ScalarValue(std::move(*text));
    return std::nullopt;
  }
  double number = 0;
  if (type != napi_number || napi_get_value_double(env, value, &number) != napi_ok) return std::nullopt;
  // 2^63 itself is out of range, so the bound is exclusive.
  if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
    return ScalarValue(static_cast<std::int64_t>(number));
  }
  return ScalarValue(number);
}

std::optional<std::string> stringArgument(napi_env env, napi_callback_info info, std::size_t index) {
  auto text = addon::readStringArg(env, argumentAt(env, info, index), addon::EmbeddedNul::kKeep);
  if (!text) {
    const std::string message = "argument " + std::to_string(index) + " must be a string";
    napi_throw_type_error(env, nullptr, message.c_str());
  }
  return text;
}

bool forEachProperty(napi_env env, napi_value object,
                     const std::function<bool(napi_value name, napi_value value)>& visit) {
  napi_value names;
  std::uint32_t count = 0;
  if (object == nullptr || napi_get_property_names(env, object, &names) != napi_ok ||
      napi_get_array_length(env, names, &count) != napi_ok) {
    return false;
  }
  // A visit answering false ends the walk early, and the caller gets the same false it gets when
  // the properties cannot be listed.
  for (std::uint32_t i = 0; i < count; ++i) {
    napi_value name, value;
    napi_get_element(env, names, i, &name);
    napi_get_property(env, object, name, &value);
    if (!visit(name, value)) return false;
  }
  return true;
}

napi_value numberValue(napi_env env, double value) {
  napi_value result;
  napi_create_double(env, value, &result);
  return result;
}

napi_value rectValue(napi_env env, const platform::Rect& rect) {
  napi_value list;
  napi_create_array_with_length(env, 4, &list);
  // Origin and size, not corner points, in the order rectOf reads them back.
  const double members[] = {rect.minX(), rect.minY(), rect.width(), rect.height()};
  for (std::uint32_t i = 0; i < 4; ++i) napi_set_element(env, list, i, numberValue(env, members[i]));
  return list;
}

std::optional<platform::Rect> rectOf(napi_env env, napi_value value) {
  std::uint32_t length = 0;
  // napi_get_array_length fails for anything that is not an array, so an object with a length
  // property is rejected; only exactly four elements pass.
  if (value == nullptr || napi_get_array_length(env, value, &length) != napi_ok || length != 4) {
    return std::nullopt;
  }
  double members[4] = {};
  for (std::uint32_t i = 0; i < 4; ++i) {
    napi_value element;
    napi_valuetype type;
    // Each element must already be a finite number; a string such as "3" or a NaN rejects the
    // whole rectangle instead of being converted.
    if (napi_get_element(env, value, i, &element) != napi_ok || napi_typeof(env, element, &type) != napi_ok ||
        type != napi_number || napi_get_value_double(env, element, &members[i]) != napi_ok ||
        !std::isfinite(members[i])) {
      return std::nullopt;
    }
  }
  return platform::Rect(members[0], members[1], members[2], members[3]);
}

// Each facility gets a fresh object, so controls with the same name in different facilities do not
// clash.
napi_value controlObject(napi_env env, std::span<const addon::ExportEntry> functions) {
  napi_value object;
  napi_create_object(env, &object);
  addon::installExportTable(env, object, functions);
  return object;
}

}  // namespace korvo::testing
