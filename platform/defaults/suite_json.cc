#include "platform/defaults/suite_json.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "common/utf8.h"

namespace korvo::platform {
namespace {

// Non-finite reals are written as NaN and Infinity, so they must be read back too. Numbers
// come to SuiteHandler as text (see RawNumber).
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag;

// The store writes no nesting itself. Arrays and objects from elsewhere are kept, but only as
// deep as the writer, which recurses, can walk back on any thread's stack.
constexpr int kMaxNesting = 64;

template <typename T>
std::optional<T> wholeNumberOf(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Exactly the double the text names, rounded once. One too small for a double reads as zero;
// one too large, or past even a long double, makes the file damaged.
std::optional<double> realOf(std::string_view text) {
  const char* const end = text.data() + text.size();
  double real = 0;
  if (std::from_chars(text.data(), end, real).ec == std::errc()) return real;
  long double wide = 0;
  if (std::from_chars(text.data(), end, wide).ec == std::errc() && std::fabs(wide) < 1) {
    return text.starts_with('-') ? -0.0 : 0.0;
  }
  return std::nullopt;
}

// Builds the document from the reader's events. Every string becomes UTF-8 as the setters
// make it (the reader lets an escaped lone surrogate through), so that what is read can be
// written back; nesting past kMaxNesting makes the file damaged.
class SuiteHandler {
 public:
  explicit SuiteHandler(rapidjson::Document& document) : document_(document) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  // Numbers arrive as text only.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  // Every write rewrites what was read, so a real must read back exactly or it drifts; and
  // the reader's own exact conversion turns a zero with an exponent ("0e-300") into an
  // arbitrary number. std::from_chars does neither.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    const std::string_view text(s, n);
    if (auto whole = wholeNumberOf<std::int64_t>(text)) return document_.Int64(*whole);
    if (auto whole = wholeNumberOf<std::uint64_t>(text)) return document_.Uint64(*whole);
    const std::optional<double> real = realOf(text);
    return real && document_.Double(*real);
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    const std::string text = repair_utf8({s, n});
    return document_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()), true);
  }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return String(s, n, copy); }
  bool StartObject() { return ++depth_ <= kMaxNesting && document_.StartObject(); }
  bool EndObject(rapidjson::SizeType n) {
    --depth_;
    return document_.EndObject(n);
  }
  bool StartArray() { return ++depth_ <= kMaxNesting && document_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --depth_;
    return document_.EndArray(n);
  }

 private:
  rapidjson::Document& document_;
  int depth_ = 0;
};

std::optional<DefaultsValue> valueOf(const rapidjson::Value& json) {
  if (json.IsString()) return DefaultsValue(std::string(json.GetString(), json.GetStringLength()));
  if (json.IsBool()) return DefaultsValue(json.GetBool());
  if (json.IsInt64()) return DefaultsValue(json.GetInt64());
  if (json.IsNumber()) return DefaultsValue(json.GetDouble());
  return std::nullopt;
}

rapidjson::Value jsonOf(const DefaultsValue& value, rapidjson::Document::AllocatorType& allocator) {
  return std::visit(
      [&](const auto& v) -> rapidjson::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return rapidjson::Value(v.data(), static_cast<rapidjson::SizeType>(v.size()), allocator);
        } else {
          return rapidjson::Value(v);
        }
      },
      value);
}

bool nameIs(const rapidjson::Value& name, std::string_view key) {
  return std::string_view(name.GetString(), name.GetStringLength()) == key;
}

}  // namespace

std::optional<rapidjson::Document> parseSuiteJson(std::string_view text) {
  rapidjson::Document suite;
  bool parsed = false;
  auto generate = [&](rapidjson::Document& document) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    SuiteHandler handler(document);
    parsed = !rapidjson::Reader().Parse<kParseFlags>(stream, handler).IsError();
    return parsed;
  };
  suite.Populate(generate);
  if (!parsed || !suite.IsObject()) return std::nullopt;
  return suite;
}

DefaultsEntries suiteEntries(const rapidjson::Document& suite) {
  DefaultsEntries entries;
  for (const auto& member : suite.GetObject()) {
    if (auto value = valueOf(member.value)) {
      entries.emplace(std::string(member.name.GetString(), member.name.GetStringLength()), std::move(*value));
    }
  }
  return entries;
}

void applyChanges(rapidjson::Document& suite, const PendingChanges& changes) {
  auto& allocator = suite.GetAllocator();
  for (const auto& [key, change] : changes) {
    for (rapidjson::SizeType i = 0; i < suite.MemberCount();) {
      const auto member = suite.MemberBegin() + i;
      if (nameIs(member->name, key)) {
        suite.EraseMember(member);
      } else {
        ++i;
      }
    }
    if (change) {
      rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
      suite.AddMember(name, jsonOf(*change, allocator), allocator);
    }
  }
}

std::string suiteJsonText(const rapidjson::Document& suite) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                    rapidjson::kWriteNanAndInfFlag>
      writer(buffer);
  suite.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace korvo::platform
