#include "prompt-hook/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "prompt-hook/utf8.h"

namespace korvo::promptlink {
namespace {

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

// The reader's encoding check lets a lone low surrogate escape ("\udc00") through
// as invalid UTF-8; this handler refuses every string and key that is not valid.
template <class Handler>
struct ValidStringsHandler {
  Handler& next;
  bool Null() { return next.Null(); }
  bool Bool(bool b) { return next.Bool(b); }
  bool Int(int i) { return next.Int(i); }
  bool Uint(unsigned u) { return next.Uint(u); }
  bool Int64(int64_t i) { return next.Int64(i); }
  bool Uint64(uint64_t u) { return next.Uint64(u); }
  bool Double(double d) { return next.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return next.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) {
    return is_valid_utf8({s, n}) && next.String(s, n, copy);
  }
  bool StartObject() { return next.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) {
    return is_valid_utf8({s, n}) && next.Key(s, n, copy);
  }
  bool EndObject(rapidjson::SizeType n) { return next.EndObject(n); }
  bool StartArray() { return next.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return next.EndArray(n); }
};

}  // namespace

bool parse_json(std::string_view text, JsonDocument& document, Failure& failure) {
  // The reader skips a byte-order mark, and stops at a NUL byte as if the input
  // ended there; JSON text holds neither.
  if (text.starts_with("\xEF\xBB\xBF")) {
    failure = Failure{"json: unexpected byte-order mark"};
    return false;
  }
  if (text.find('\0') != std::string_view::npos) {
    failure = Failure{"json: NUL byte"};
    return false;
  }
  rapidjson::MemoryStream bytes(text.data(), text.size());
  rapidjson::ParseResult result;
  auto generate = [&](JsonDocument& handler) {
    rapidjson::Reader reader;
    ValidStringsHandler<JsonDocument> strict{handler};
    result = reader.Parse<kParseFlags>(bytes, strict);
    return !result.IsError();
  };
  document.Populate(generate);
  if (result.IsError()) {
    failure = Failure{std::string("json: ") + rapidjson::GetParseError_En(result.Code())};
    return false;
  }
  return true;
}

std::optional<std::string_view> string_member(const JsonValue& value, const char* key) {
  if (!value.IsObject()) return std::nullopt;
  auto member = value.FindMember(key);
  if (member == value.MemberEnd() || !member->value.IsString()) return std::nullopt;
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
