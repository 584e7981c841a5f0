#include "platform/defaults/suite_json.h"

#include <rapidjson/writer.h>
#include <rapidjson/stringbuffer.h>

namespace korvo::platform {
namespace {

// Non-finite reals are written as NaN and Infinity, so they must be read back too. Every
// write rewrites what was read, so a real must read back exactly or it drifts.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;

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
  suite.Parse<kParseFlags>(text.data(), text.size());
  if (suite.HasParseError() || !suite.IsObject()) return std::nullopt;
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
    for (auto it = suite.MemberBegin(); it != suite.MemberEnd();) {
      it = nameIs(it->name, key) ? suite.EraseMember(it) : it + 1;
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
