// XPC objects: the values that cross processes in XPC messages (booleans,
// integers, doubles, strings, data, arrays, dictionaries and endpoints, which
// are rights to reach a listener). Plain values, copied freely; an endpoint's
// right is shared by its copies. Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/unique_fd.h"

namespace korvo::platform {

class XpcObject;

using XpcData = std::vector<std::uint8_t>;
using XpcArray = std::vector<XpcObject>;
using XpcDictionary = std::map<std::string, XpcObject, std::less<>>;

// A send right to a listener's socket: whoever holds one can connect.
struct XpcEndpoint {
  std::shared_ptr<const UniqueFd> right;

  friend bool operator==(const XpcEndpoint&, const XpcEndpoint&) = default;
};

enum class XpcType : std::uint8_t {
  kBool = 1,
  kInt64,
  kUInt64,
  kDouble,
  kString,
  kData,
  kArray,
  kDictionary,
  kEndpoint,
};

class XpcObject {
 public:
  using Value = std::variant<bool, std::int64_t, std::uint64_t, double, std::string, XpcData, XpcArray,
                             XpcDictionary, XpcEndpoint>;

  XpcObject(bool value) : value_(value) {}
  XpcObject(std::int64_t value) : value_(value) {}
  XpcObject(std::uint64_t value) : value_(value) {}
  XpcObject(double value) : value_(value) {}
  XpcObject(std::string value) : value_(std::move(value)) {}
  XpcObject(const char* value) : value_(std::string(value)) {}
  XpcObject(XpcData value) : value_(std::move(value)) {}
  XpcObject(XpcArray value) : value_(std::move(value)) {}
  XpcObject(XpcDictionary value) : value_(std::move(value)) {}
  XpcObject(XpcEndpoint value) : value_(std::move(value)) {}

  XpcType type() const { return static_cast<XpcType>(value_.index() + 1); }
  const Value& value() const { return value_; }

  // The value when it is a T, else null.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value_);
  }

  friend bool operator==(const XpcObject&, const XpcObject&) = default;

 private:
  Value value_;
};

// dictionary[key] when it holds a T, else null.
template <class T>
const T* xpcDictionaryGet(const XpcDictionary& dictionary, std::string_view key) {
  const auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : found->second.get<T>();
}

}  // namespace korvo::platform
