// What the real-time SDK stand-in noted of one call it received: the
// operation's name and the values it was given, records decoded field by field.
// Made by the stand-in on the calling thread, read by its testing side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvo::platform {

struct RecordedField;
using RecordedFields = std::vector<RecordedField>;

struct NullPointer {
  bool operator==(const NullPointer&) const = default;
};
// A pointer's value, so that a test can tell where a record pointed.
struct Address {
  std::uintptr_t value;
  bool operator==(const Address&) const = default;
};
using Bytes = std::vector<std::uint8_t>;
// A list of records, such as the relay endpoints of a connection.
using RecordList = std::vector<RecordedFields>;

// Texts hold the bytes up to their NUL.
using RecordedValue =
    std::variant<NullPointer, bool, std::int64_t, std::uint64_t, std::string, Bytes, Address,
                 RecordList>;

struct RecordedField {
  std::string name;
  RecordedValue value;
};

struct RecordedCall {
  std::string operation;
  RecordedFields fields;

  // The first field of that name, or null.
  const RecordedValue* find(std::string_view name) const {
    for (const RecordedField& field : fields) {
      if (field.name == name) return &field.value;
    }
    return nullptr;
  }
};

}  // namespace korvo::platform
