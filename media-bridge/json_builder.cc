/*
 * Writes one event's JSON object straight through a RapidJSON writer: the constructor opens the
 * root object, each member call writes its key and then its value, and Build closes the object and
 * copies the text out. Members therefore appear in call order, and nothing may be written after
 * Build.
 */
#include "media-bridge/json_builder.h"

#include <cstring>

namespace tavro::electron {

namespace {

// Deep enough for every event: root object, list, element object.
constexpr std::size_t kLevels = 4;
// Most event texts fit without growing.
constexpr std::size_t kBufferCapacity = 256;

}  // namespace

JsonBuilder::JsonBuilder()
    : buffer_(&textAllocator_, kBufferCapacity), writer_(buffer_, &levelAllocator_, kLevels) {
  writer_.StartObject();
}

JsonBuilder& JsonBuilder::Int(const char* key, std::int32_t value) {
  writer_.Key(key);
  writer_.Int(value);
  return *this;
}

JsonBuilder& JsonBuilder::Uint(const char* key, std::uint32_t value) {
  writer_.Key(key);
  writer_.Uint(value);
  return *this;
}

JsonBuilder& JsonBuilder::Int64(const char* key, std::int64_t value) {
  writer_.Key(key);
  writer_.Int64(value);
  return *this;
}

JsonBuilder& JsonBuilder::Uint64(const char* key, std::uint64_t value) {
  writer_.Key(key);
  writer_.Uint64(value);
  return *this;
}

JsonBuilder& JsonBuilder::Bool(const char* key, bool value) {
  writer_.Key(key);
  writer_.Bool(value);
  return *this;
}

JsonBuilder& JsonBuilder::String(const char* key, const char* text) {
  writer_.Key(key);
  if (text == nullptr) text = "";
  writer_.String(text, static_cast<rapidjson::SizeType>(std::strlen(text)));
  return *this;
}

std::string JsonBuilder::Build() {
  writer_.EndObject();
  // Copied by length, not up to a terminator.
  return std::string(buffer_.GetString(), buffer_.GetSize());
}

}  // namespace tavro::electron
