// Strict reading of the JSON documents promptlink receives (the hook event, a
// descriptor, a response line): one document, whitespace around it, valid
// UTF-8 everywhere. Iterative, so deep nesting cannot exhaust the stack.
#pragma once

#include <rapidjson/document.h>

#include <optional>
#include <string_view>

#include "prompt-hook/outcome.h"

namespace korvo::promptlink {

using JsonDocument = rapidjson::Document;
using JsonValue = rapidjson::Value;

// Returns false and fills `failure` on a syntax or encoding error.
bool parse_json(std::string_view text, JsonDocument& document, Failure& failure);

// The member when `value` is an object holding a string under `key`.
std::optional<std::string_view> string_member(const JsonValue& value, const char* key);

// The member when it is a JSON integer in the signed 64-bit range (no fraction,
// no exponent).
std::optional<int64_t> int64_member(const JsonValue& value, const char* key);

// The member when it is a non-negative JSON integer.
std::optional<uint64_t> non_negative_member(const JsonValue& value, const char* key);

}  // namespace korvo::promptlink
