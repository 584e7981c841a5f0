/*
 * Wraps the strict parser and gives typed lookups on parsed objects. parse_json reports a refusal
 * as a failure word with the prefix "json: ". Each member reader returns nullopt unless the value
 * is an object that holds the key with the wanted JSON type, so callers can chain lookups without
 * checking the shape first.
 */
#include "prompt-hook/json_reader.h"

#include "common/strict_json.h"

namespace korvo::promptlink {

bool parse_json(std::string_view text, JsonDocument& document, Failure& failure) {
  if (const auto refusal = parseStrictJson(text, document)) {
    failure = Failure{std::string("json: ") + refusal->reason};
    return false;
  }
  return true;
}

std::optional<std::string_view> string_member(const JsonValue& value, const char* key) {
  if (!value.IsObject()) return std::nullopt;
  auto member = value.FindMember(key);
  if (member == value.MemberEnd() || !member->value.IsString()) return std::nullopt;
  // The view is built from the stored length, so a string holding NUL bytes comes back whole. It
  // points into the document and must not outlive it.
  return std::string_view(member->value.GetString(), member->value.GetStringLength());
}

std::optional<int64_t> int64_member(const JsonValue& value, const char* key) {
  if (!value.IsObject()) return std::nullopt;
  auto member = value.FindMember(key);
  if (member == value.MemberEnd() || !member->value.IsInt64()) return std::nullopt;
  return member->value.GetInt64();
}

std::optional<uint64_t> non_negative_member(const JsonValue& value, const char* key) {
  if (!value.IsObject()) return std::nullopt;
  auto member = value.FindMember(key);
  if (member == value.MemberEnd() || !member->value.IsUint64()) return std::nullopt;
  return member->value.GetUint64();
}

}  // namespace korvo::promptlink
