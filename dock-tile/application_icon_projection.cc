/*
 * Parses the stored projection text into a rapidjson DOM, checks that the root is an object, and
 * pulls the four members through one helper that answers nothing for an absent or non-string
 * member. A single missing or mistyped member drops the whole record, so callers never see a
 * partly filled projection.
 */
#include "dock-tile/application_icon_projection.h"

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>

namespace korvo::dock_tile {

namespace {

// FindMember answers the first of repeated members.
std::optional<std::string> stringMember(const rapidjson::Value& object, const char* name) {
  const auto member = object.FindMember(name);
  // A member holding a number, null, array or object counts as absent, so {"iconId":7,...} decodes
  // to nothing.
  if (member == object.MemberEnd() || !member->value.IsString()) return std::nullopt;
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

}  // namespace

std::optional<ApplicationIconProjection> decodeApplicationIconProjection(std::string_view json) {
  rapidjson::Document document;
  // Iterative, so that deep nesting in a record anyone can write cannot exhaust the stack.
  document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(json.data(),
                                                                                         json.size());
  // A top-level array, string or number ends here, and so does text that is not valid UTF-8,
  // because of the validation flag.
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  auto iconId = stringMember(document, "iconId");
  auto appearance = stringMember(document, "appearance");
  auto themeMode = stringMember(document, "themeMode");
  auto effectiveAppearance = stringMember(document, "effectiveAppearance");
  if (!iconId || !appearance || !themeMode || !effectiveAppearance) return std::nullopt;
  return ApplicationIconProjection{std::move(*iconId), std::move(*appearance), std::move(*themeMode),
                                   std::move(*effectiveAppearance)};
}

}  // namespace korvo::dock_tile
