// How the bridge reads its JSON-text arguments: one strict document whose
// root is an object, and its members, where the first member of a name
// decides and a value of the wrong kind gives the default. Script thread.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro::electron {

// False when the text is not one strict JSON document or its root is not an
// object.
bool ParseJsonObject(std::string_view text, rapidjson::Document& document);

// The string's content up to its first NUL character; "" when the member is
// missing or not a string.
std::string JsonGetString(const rapidjson::Value& object, const char* name);
// A JSON integer (no fraction, no exponent) inside the type's range, else
// `fallback`.
std::int32_t JsonGetInt32(const rapidjson::Value& object, const char* name, std::int32_t fallback);
std::int64_t JsonGetInt64(const rapidjson::Value& object, const char* name, std::int64_t fallback);
// True only for JSON true.
bool JsonGetBool(const rapidjson::Value& object, const char* name);
// The member's value when it is an array, else nullptr.
const rapidjson::Value* JsonGetArray(const rapidjson::Value& object, const char* name);

}  // namespace tavro::electron
