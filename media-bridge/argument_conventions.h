// How every method of the bridge reads its script arguments: the JSON text
// (argument 0), the Buffer after it, ids, plain integers and booleans. A
// reader that raises a TypeError leaves it pending and answers nothing; a
// conversion or string read that fails throws on. Script thread.
#pragma once

#include <napi.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>

#include "media-bridge/pushed_frames.h"

namespace tavro::electron {

// Argument 0 as one strict JSON object: TypeError "expect a JSON string
// argument" when it is missing or not a string, "invalid JSON argument" when
// its text is not such an object.
bool ParseJsonArg(const Napi::CallbackInfo& info, rapidjson::Document& document);

// The argument converted to a number, then to a 32-bit integer (fractions cut
// toward zero, NaN and infinities 0, the low 32 bits kept); 0 when missing.
std::int32_t ReadInt32Arg(const Napi::CallbackInfo& info, std::size_t index);
// The same to a 64-bit integer.
std::int64_t ReadInt64Arg(const Napi::CallbackInfo& info, std::size_t index);
// The argument's truthiness; false when missing.
bool ReadBoolArg(const Napi::CallbackInfo& info, std::size_t index);
// The argument as a UTF-8 string, without a type test: a missing or
// non-string argument throws Node-API's own TypeError.
std::string ReadIdArg(const Napi::CallbackInfo& info, std::size_t index);

// A Buffer's own bytes, valid during the call (null data when it is empty: a
// zero-length Buffer may still point into another one's memory); nothing
// when the argument is missing or not a Buffer (no error is raised here). Any
// typed array serves with its bytes, over shared memory too; a data view is
// not a Buffer.
std::optional<BufferBytes> BufferArg(const Napi::CallbackInfo& info, std::size_t index);
// Argument 1 after the JSON text, as BufferArg; TypeError "expect (json,
// buffer)" when it is not a Buffer.
std::optional<BufferBytes> GetBufferArg(const Napi::CallbackInfo& info);

// Raise a TypeError or RangeError with `message`; the method then answers -1.
Napi::Value FailWithTypeError(const Napi::CallbackInfo& info, const char* message);
Napi::Value FailWithRangeError(const Napi::CallbackInfo& info, const char* message);

}  // namespace tavro::electron
