// The JSON text of one defaults suite: an object of key to value. Parsing,
// per-key changes and writing. Called by SuiteFile on the caller's thread.
#pragma once

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/defaults/defaults_value.h"

namespace korvo::platform {

// Nothing when the text is not JSON, not UTF-8, not an object or nested deeper than the
// writer walks: a damaged suite. An escaped string that is not UTF-8 is repaired.
std::optional<rapidjson::Document> parseSuiteJson(std::string_view text);

// The members the store can hold; the first of duplicate keys wins, and members of
// other kinds (null, arrays, objects) are left out, though kept in the text.
DefaultsEntries suiteEntries(const rapidjson::Document& suite);

// Replaces every member named by a change (duplicates included), or removes it.
void applyChanges(rapidjson::Document& suite, const PendingChanges& changes);

std::string suiteJsonText(const rapidjson::Document& suite);

}  // namespace korvo::platform
