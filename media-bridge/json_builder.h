// The compact JSON text of one event: an object whose members are written in
// order, with RapidJSON's string escapes. Made and used by one engine callback
// on its engine thread.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>

namespace tavro::electron {

class JsonBuilder {
 public:
  using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

  // The root object is open.
  JsonBuilder();
  JsonBuilder(const JsonBuilder&) = delete;
  JsonBuilder& operator=(const JsonBuilder&) = delete;

  JsonBuilder& Int(const char* key, std::int32_t value);
  JsonBuilder& Uint(const char* key, std::uint32_t value);
  JsonBuilder& Int64(const char* key, std::int64_t value);
  JsonBuilder& Uint64(const char* key, std::uint64_t value);
  JsonBuilder& Bool(const char* key, bool value);
  // Null writes the empty text.
  JsonBuilder& String(const char* key, const char* text);

  // For nested arrays and objects.
  Writer& writer() { return writer_; }

  // Closes the root object; the builder is done.
  std::string Build();

 private:
  rapidjson::StringBuffer buffer_;
  Writer writer_;
};

}  // namespace tavro::electron
