// Reading the script values an addon is given: object members, booleans,
// numbers, Buffers and a string's length. Each reader answers nothing for a
// missing value (nullptr) or one of another type, never throws, and leaves no
// exception pending. Called by the addons' script functions, on the script
// thread.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvo::addon {

// The member `name` of `object`; nullptr when `object` is nullptr or not an
// object, or the member is missing or undefined.
napi_value namedProperty(napi_env env, napi_value object, const char* name);

std::optional<bool> readBool(napi_env env, napi_value value);
std::optional<double> readNumber(napi_env env, napi_value value);
// A number as Node-API converts it to unsigned 32 bits: modulo 2^32, with
// NaN and the infinities giving 0.
std::optional<std::uint32_t> readUint32(napi_env env, napi_value value);
// The bytes a Buffer (or any typed array or data view) shows; valid while the
// value is alive. An empty view answers an empty span.
std::optional<std::span<const std::uint8_t>> readBuffer(napi_env env, napi_value value);
// A string's length in UTF-16 code units, as script counts it.
std::optional<std::size_t> stringUtf16Length(napi_env env, napi_value value);

bool isFunction(napi_env env, napi_value value);

}  // namespace korvo::addon
