// The compact JSON text of one event: an object whose members are written in
// order, with RapidJSON's string escapes. Made and used by one engine callback
// on its engine thread.
#pragma once

#include <rapidjson/allocators.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavro::electron {

class JsonBuilder {
 public:
  using Allocator = rapidjson::MemoryPoolAllocator<>;
  using Buffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, Allocator>;
  using Writer = rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, Allocator>;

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

  // Closes the root object and copies the text out of the buffer; the
  // builder is done.
  std::string Build();

 private:
  // The writer's nesting stack and (unless the text is long) its buffer live
  // here, on the engine thread's stack: the only allocation of an event's
  // JSON is the text Build hands over.
  alignas(std::max_align_t) char levels_[128];
  alignas(std::max_align_t) char text_[512];
  Allocator levelAllocator_{levels_, sizeof levels_};
  Allocator textAllocator_{text_, sizeof text_};
  Buffer buffer_;
  Writer writer_;
};

}  // namespace tavro::electron
