// For the core's unit tests: a JSON text the test expects to be one strict
// object, parsed as the bridge parses its arguments.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "media-bridge/json_members.h"

namespace tavro::electron {

inline rapidjson::Document parsed(const std::string& text) {
  rapidjson::Document document;
  EXPECT_TRUE(ParseJsonObject(text, document)) << text;
  return document;
}

}  // namespace tavro::electron
