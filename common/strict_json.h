// Strict reading of JSON text from outside: one document, white space around
// it, valid UTF-8 in every string and key, no NUL byte and no byte-order mark.
// Iterative, so deep nesting cannot exhaust the stack. Header-only; any thread.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/utf8.h"

namespace korvo {

// Why a text was refused; `reason` is a static text.
struct JsonRefusal {
  const char* reason;
};

namespace strict_json_detail {

inline constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

// The reader's encoding check lets a lone low surrogate escape ("\udc00")
// through as invalid UTF-8; this handler refuses every string and key that is
// not valid.
template <class Handler>
struct ValidStringsHandler {
  Handler& next;
  bool Null() { return next.Null(); }
  bool Bool(bool b) { return next.Bool(b); }
  bool Int(int i) { return next.Int(i); }
  bool Uint(unsigned u) { return next.Uint(u); }
  bool Int64(std::int64_t i) { return next.Int64(i); }
  bool Uint64(std::uint64_t u) { return next.Uint64(u); }
  bool Double(double d) { return next.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
    return next.RawNumber(s, n, copy);
  }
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

}  // namespace strict_json_detail

// Nothing when `document` now holds the text's value; otherwise why not.
inline std::optional<JsonRefusal> parseStrictJson(std::string_view text,
                                                  rapidjson::Document& document) {
  // The reader skips a byte-order mark, and stops at a NUL byte as if the input
  // ended there; JSON text holds neither.
  if (text.starts_with("\xEF\xBB\xBF")) return JsonRefusal{"unexpected byte-order mark"};
  if (text.find('\0') != std::string_view::npos) return JsonRefusal{"NUL byte"};
  rapidjson::MemoryStream bytes(text.data(), text.size());
  rapidjson::ParseResult result;
  auto generate = [&](rapidjson::Document& handler) {
    rapidjson::Reader reader;
    strict_json_detail::ValidStringsHandler<rapidjson::Document> strict{handler};
    result = reader.Parse<strict_json_detail::kParseFlags>(bytes, strict);
    return !result.IsError();
  };
  document.Populate(generate);
  if (result.IsError()) return JsonRefusal{rapidjson::GetParseError_En(result.Code())};
  return std::nullopt;
}

}  // namespace korvo
