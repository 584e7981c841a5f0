/*
 * Serializes a CanonicalValue tree to compact JSON by recursive descent into one output string.
 * Numbers print in decimal via std::to_string, strings go through append_json_string, and arrays
 * and objects get commas with no spaces. Object members follow the std::map's key order, so equal
 * trees give equal bytes.
 */
#include "prompt-hook/canonical_json.h"

#include "common/json_string.h"

namespace korvo::promptlink {
namespace {

// Declared ahead because arrays and objects recurse back into it.
void append_value(std::string& out, const CanonicalValue& value);

void append_array(std::string& out, const CanonicalArray& array) {
  out.push_back('[');
  for (size_t i = 0; i < array.size(); ++i) {
    if (i) out.push_back(',');
    append_value(out, array[i]);
  }
  out.push_back(']');
}

void append_object(std::string& out, const CanonicalObject& object) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, member] : object) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, key);
    out.push_back(':');
    append_value(out, member);
  }
  out.push_back('}');
}

void append_value(std::string& out, const CanonicalValue& value) {
  if (const auto* number = std::get_if<uint64_t>(&value.value)) {
    out += std::to_string(*number);
  } else if (const auto* text = std::get_if<std::string>(&value.value)) {
    append_json_string(out, *text);
  } else if (const auto* array = std::get_if<CanonicalArray>(&value.value)) {
    append_array(out, *array);
  } else {
    // CanonicalObject is the one alternative left once the other three are ruled out.
    append_object(out, std::get<CanonicalObject>(value.value));
  }
}

}  // namespace

std::string canonical_json(const CanonicalValue& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace korvo::promptlink
