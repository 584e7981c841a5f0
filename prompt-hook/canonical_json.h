// The canonical JSON text that both ends of the hook exchange produce byte for
// byte: compact, object keys in bytewise order, fixed string escapes. Proof
// inputs, the request line and the hook output are all written with it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvo::promptlink {

struct CanonicalValue;
using CanonicalArray = std::vector<CanonicalValue>;
// std::map orders std::string keys by unsigned byte comparison.
using CanonicalObject = std::map<std::string, CanonicalValue>;

struct CanonicalValue {
  std::variant<uint64_t, std::string, CanonicalArray, CanonicalObject> value;

  CanonicalValue(uint64_t number) : value(number) {}
  CanonicalValue(std::string text) : value(std::move(text)) {}
  CanonicalValue(const char* text) : value(std::string(text)) {}
  CanonicalValue(CanonicalArray array) : value(std::move(array)) {}
  CanonicalValue(CanonicalObject object) : value(std::move(object)) {}
};

std::string canonical_json(const CanonicalValue& value);

}  // namespace korvo::promptlink
