/*
 * Readers that turn script values into optionals without throwing. hasType guards each read with
 * napi_typeof. namedProperty clears any exception a getter raised. The value readers rely on
 * Node-API's own type checks and answer nothing when the call fails.
 */
#include "addon-support/js_read.h"

namespace korvo::addon {
namespace {

bool hasType(napi_env env, napi_value value, napi_valuetype expected) {
  napi_valuetype type;
  // A null value is refused before napi_typeof is asked.
  return value != nullptr && napi_typeof(env, value, &type) == napi_ok && type == expected;
}

}  // namespace

napi_value namedProperty(napi_env env, napi_value object, const char* name) {
  // Functions are objects too, so their members can be read.
  if (!hasType(env, object, napi_object) && !hasType(env, object, napi_function)) return nullptr;
  napi_value member = nullptr;
  if (napi_get_named_property(env, object, name, &member) != napi_ok) {
    // A getter that threw reads as a missing member.
    napi_value ignored;
    napi_get_and_clear_last_exception(env, &ignored);
    return nullptr;
  }
  // An explicit undefined member is folded into "missing", so callers test only for nullptr.
  return hasType(env, member, napi_undefined) ? nullptr : member;
}

std::optional<bool> readBool(napi_env env, napi_value value) {
  bool result = false;
  if (value == nullptr || napi_get_value_bool(env, value, &result) != napi_ok) return std::nullopt;
  return result;
}

std::optional<double> readNumber(napi_env env, napi_value value) {
  double result = 0;
  if (value == nullptr || napi_get_value_double(env, value, &result) != napi_ok) return std::nullopt;
  return result;
}

std::optional<std::uint32_t> readUint32(napi_env env, napi_value value) {
  std::uint32_t result = 0;
  if (value == nullptr || napi_get_value_uint32(env, value, &result) != napi_ok) return std::nullopt;
  return result;
}

std::optional<std::span<const std::uint8_t>> readBuffer(napi_env env, napi_value value) {
  bool isBuffer = false;
  if (value == nullptr || napi_is_buffer(env, value, &isBuffer) != napi_ok || !isBuffer) {
    return std::nullopt;
  }
  void* data = nullptr;
  std::size_t length = 0;
  if (napi_get_buffer_info(env, value, &data, &length) != napi_ok) return std::nullopt;
  // A zero length answers a default empty span without using the data pointer.
  if (length == 0) return std::span<const std::uint8_t>();
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), length);
}

std::optional<std::size_t> stringUtf16Length(napi_env env, napi_value value) {
  std::size_t length = 0;
  // With no buffer, the call answers the length in UTF-16 units without a terminator. For example,
  // "héllo" gives 5 and "😀" gives 2.
  if (!hasType(env, value, napi_string) ||
      napi_get_value_string_utf16(env, value, nullptr, 0, &length) != napi_ok) {
    return std::nullopt;
  }
  return length;
}

bool isFunction(napi_env env, napi_value value) { return hasType(env, value, napi_function); }

}  // namespace korvo::addon
