/*
 * Reads the bridge's JSON arguments: ParseJsonObject accepts text only when the strict parse
 * succeeds and the root is an object. Each getter goes through member, which answers null for a
 * non-object or a missing name, so a getter falls back to its default rather than failing.
 */
#include "media-bridge/json_members.h"

#include "common/strict_json.h"

namespace tavro::electron {
namespace {

// FindMember compares names byte for byte, lengths included, and answers the
// first match.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const auto found = object.FindMember(name);
  return found == object.MemberEnd() ? nullptr : &found->value;
}

}  // namespace

bool ParseJsonObject(std::string_view text, rapidjson::Document& document) {
  // A zero result from parseStrictJson means success; text such as [1] parses but is then refused
  // by IsObject.
  return !korvo::parseStrictJson(text, document) && document.IsObject();
}

std::string JsonGetString(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* value = member(object, name);
  if (value == nullptr || !value->IsString()) return {};
  return std::string(value->GetString());
}

std::int32_t JsonGetInt32(const rapidjson::Value& object, const char* name, std::int32_t fallback) {
  const rapidjson::Value* value = member(object, name);
  // IsInt is false for 3.5 or 2147483648, and both give the fallback.
  return value != nullptr && value->IsInt() ? value->GetInt() : fallback;
}

std::int64_t JsonGetInt64(const rapidjson::Value& object, const char* name, std::int64_t fallback) {
  const rapidjson::Value* value = member(object, name);
  return value != nullptr && value->IsInt64() ? value->GetInt64() : fallback;
}

bool JsonGetBool(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* value = member(object, name);
  return value != nullptr && value->IsTrue();
}

const rapidjson::Value* JsonGetArray(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* value = member(object, name);
  return value != nullptr && value->IsArray() ? value : nullptr;
}

}  // namespace tavro::electron
