/*
 * Copies a script string's UTF-8 bytes into a std::string, after a type check and a length query.
 */
#include "addon-support/read_string_arg.h"

#include <cstring>
#include <vector>

namespace korvo::addon {

std::optional<std::string> readStringArg(napi_env env, napi_value value, EmbeddedNul nul) {
  if (value == nullptr) return std::nullopt;
  napi_valuetype type;
  if (napi_typeof(env, value, &type) != napi_ok || type != napi_string) return std::nullopt;
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return std::nullopt;
  // The extra byte holds the terminator Node-API writes, so a 5-byte text fits a 6-byte buffer.
  std::vector<char> buffer(length + 1, '\0');
  std::size_t copied = 0;
  if (napi_get_value_string_utf8(env, value, buffer.data(), buffer.size(), &copied) != napi_ok) {
    return std::nullopt;
  }
  // With kCut, "a\0b" gives "a". With kKeep it gives all three bytes.
  if (nul == EmbeddedNul::kCut) copied = std::strlen(buffer.data());
  return std::string(buffer.data(), copied);
}

}  // namespace korvo::addon
