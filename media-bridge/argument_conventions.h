// How every method of the bridge reads its script arguments: the JSON text
// (argument 0), plain integers and booleans, and a Buffer's bytes in place.
// A reader that raises a TypeError leaves it pending and answers nothing; a
// conversion that throws (a Symbol) throws on. Script thread.
#pragma once

#include <napi.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <span>

namespace tavro::electron {

// Argument 0 as one strict JSON object: TypeError "expect a JSON string
// argument" when it is missing or not a string, "invalid JSON argument" when
// its text is not such an object.
bool ParseJsonArg(const Napi::CallbackInfo& info, rapidjson::Document& document);

// The argument converted to a number, then to a 32-bit integer (fractions cut
// toward zero, NaN and infinities 0, the low 32 bits kept); 0 when missing.
std::int32_t ReadInt32Arg(const Napi::CallbackInfo& info, std::size_t index);
// The argument's truthiness; false when missing.
bool ReadBoolArg(const Napi::CallbackInfo& info, std::size_t index);

// A Buffer's own bytes, valid during the call; nothing when the argument is
// missing or not a Buffer (no error is raised here).
std::optional<std::span<std::uint8_t>> BufferArg(const Napi::CallbackInfo& info, std::size_t index);

// Raises a TypeError with `message`; the method then answers -1.
Napi::Value FailWithTypeError(const Napi::CallbackInfo& info, const char* message);

}  // namespace tavro::electron
