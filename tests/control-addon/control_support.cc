#include "tests/control-addon/control_support.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "addon-support/read_string_arg.h"

namespace korvo::testing {

napi_value argumentAt(napi_env env, napi_callback_info info, std::size_t index) {
  std::size_t argc = index + 1;
  std::vector<napi_value> argv(argc, nullptr);
  napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
  return index < argc ? argv[index] : nullptr;
}

std::optional<std::int32_t> int32Argument(napi_env env, napi_callback_info info, std::size_t index) {
  napi_value argument = argumentAt(env, info, index);
  napi_valuetype type;
  double value = 0;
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

bool booleanArgument(napi_env env, napi_callback_info info, std::size_t index) {
  bool value = false;
  if (napi_value argument = argumentAt(env, info, index)) napi_get_value_bool(env, argument, &value);
  return value;
}

std::optional<std::string> bytesOf(napi_env env, napi_value value) {
  bool isBuffer = false;
  if (value != nullptr && napi_is_buffer(env, value, &isBuffer) == napi_ok && isBuffer) {
    void* data = nullptr;
    std::size_t length = 0;
    napi_get_buffer_info(env, value, &data, &length);
    return std::string(static_cast<const char*>(data), length);
  }
  return addon::readStringArg(env, value, addon::EmbeddedNul::kKeep);
}

napi_value controlObject(napi_env env, std::span<const addon::ExportEntry> functions) {
  napi_value object;
  napi_create_object(env, &object);
  addon::installExportTable(env, object, functions);
  return object;
}

}  // namespace korvo::testing
