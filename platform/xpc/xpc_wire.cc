/*
 * Encodes XPC objects into a byte string plus an ordered list of rights, and decodes them back.
 * Each object is a type byte (the variant index plus one) followed by its payload. A bool takes
 * one byte; integers and doubles take eight little-endian bytes; strings and data take a 32-bit
 * length and their bytes. Arrays take a 32-bit count and their items, dictionaries a count and
 * key-item pairs, and an endpoint writes the index of its right. encodeXpcObject prefixes the
 * magic and decodeXpcObject checks it; decoding must use every byte and every right, or it fails.
 */
#include "platform/xpc/xpc_wire.h"

#include <bit>
#include <cstring>

#include "common/little_endian.h"
#include "common/utf8.h"

namespace korvo::platform {
namespace {

// Every message opens with these bytes: anything else is no XPC message.
constexpr std::string_view kMagic = "KXO1";

// Applied both when writing and when reading, so any string that encodes also decodes.
bool isXpcString(std::string_view text) {
  return text.find('\0') == std::string_view::npos && is_valid_utf8(text);
}

class Encoder {
 public:
  bool object(const XpcObject& value, int depth) {
    // depth is 0 at the top level; one item too deep fails the whole encode, and encodeXpcObject
    // then discards the partly written bytes.
    if (depth > kMaxXpcDepth) return false;
    // The type byte comes first, then the payload written by the put overload that matches the
    // variant's alternative.
    out_.bytes.push_back(static_cast<char>(value.type()));
    return std::visit([&](const auto& v) { return put(v, depth); }, value.value());
  }

  XpcEncoded take() { return std::move(out_); }

 private:
  bool put(bool v, int) {
    out_.bytes.push_back(v ? 1 : 0);
    return true;
  }
  bool put(std::int64_t v, int) {
    // The signed value travels as its two's-complement bits; number<int64_t> casts them back, so
    // -1 round-trips unchanged.
    appendLittleEndian(out_.bytes, static_cast<std::uint64_t>(v));
    return true;
  }
  bool put(std::uint64_t v, int) {
    appendLittleEndian(out_.bytes, v);
    return true;
  }
  bool put(double v, int) {
    // A double travels as its bit pattern, so values such as -0.0 and NaN payloads come back bit
    // for bit.
    appendLittleEndian(out_.bytes, std::bit_cast<std::uint64_t>(v));
    return true;
  }
  bool put(const std::string& v, int) {
    if (!isXpcString(v)) return false;
    return bytes(v);
  }
  bool put(const XpcData& v, int) { return bytes({reinterpret_cast<const char*>(v.data()), v.size()}); }
  bool put(const XpcArray& v, int depth) {
    appendLittleEndian(out_.bytes, static_cast<std::uint32_t>(v.size()));
    for (const auto& item : v) {
      if (!object(item, depth + 1)) return false;
    }
    return true;
  }
  bool put(const XpcDictionary& v, int depth) {
    appendLittleEndian(out_.bytes, static_cast<std::uint32_t>(v.size()));
    // std::map yields keys in ascending order, which is the order the decoder demands.
    for (const auto& [key, item] : v) {
      if (!isXpcString(key) || !bytes(key) || !object(item, depth + 1)) return false;
    }
    return true;
  }
  bool put(const XpcEndpoint& v, int) {
    if (!v.right) return false;
    // The index is the count of rights already written, so endpoints are numbered 0, 1, 2 in the
    // order they appear; an endpoint that occurs twice gets two entries.
    appendLittleEndian(out_.bytes, static_cast<std::uint32_t>(out_.rights.size()));
    out_.rights.push_back(v.right);
    return true;
  }

  bool bytes(std::string_view text) {
    // Lengths travel as 32 bits; longer text fails the encode.
    if (text.size() > UINT32_MAX) return false;
    appendLittleEndian(out_.bytes, static_cast<std::uint32_t>(text.size()));
    out_.bytes.append(text);
    return true;
  }

  XpcEncoded out_;
};

class Decoder {
 public:
  Decoder(std::string_view bytes, std::vector<std::shared_ptr<const UniqueFd>> rights)
      : rest_(bytes), rights_(std::move(rights)) {}

  std::optional<XpcObject> whole() {
    auto value = object(0);
    // For example, a top-level integer followed by one stray byte, or a rights list with one right
    // that no endpoint names, decodes to none.
    if (!value || !rest_.empty() || nextRight_ != rights_.size()) return std::nullopt;
    return value;
  }

 private:
  std::optional<XpcObject> object(int depth) {
    if (depth > kMaxXpcDepth || rest_.empty()) return std::nullopt;
    const auto type = static_cast<XpcType>(rest_[0]);
    rest_.remove_prefix(1);
    switch (type) {
      case XpcType::kBool: {
        // Only 0 and 1 are accepted, so each bool has exactly one encoding.
        if (rest_.empty() || static_cast<unsigned char>(rest_[0]) > 1) return std::nullopt;
        const bool v = rest_[0] == 1;
        rest_.remove_prefix(1);
        return XpcObject(v);
      }
      case XpcType::kInt64:
        return number<std::int64_t>();
      case XpcType::kUInt64:
        return number<std::uint64_t>();
      case XpcType::kDouble: {
        const auto bits = unsignedValue<std::uint64_t>();
        if (!bits) return std::nullopt;
        return XpcObject(std::bit_cast<double>(*bits));
      }
      case XpcType::kString: {
        auto text = bytes();
        if (!text || !isXpcString(*text)) return std::nullopt;
        return XpcObject(std::string(*text));
      }
      case XpcType::kData: {
        auto data = bytes();
        if (!data) return std::nullopt;
        return XpcObject(XpcData(data->begin(), data->end()));
      }
      case XpcType::kArray:
        return array(depth);
      case XpcType::kDictionary:
        return dictionary(depth);
      case XpcType::kEndpoint: {
        // Endpoints name the rights in order, each once.
        const auto index = unsignedValue<std::uint32_t>();
        // The index must equal nextRight_, so an index that is out of order, repeated or past the
        // rights list fails.
        if (!index || *index != nextRight_ || *index >= rights_.size()) return std::nullopt;
        ++nextRight_;
        return XpcObject(XpcEndpoint{rights_[*index]});
      }
    }
    // An unknown type byte falls through the switch to here.
    return std::nullopt;
  }

  std::optional<XpcObject> array(int depth) {
    const auto count = unsignedValue<std::uint32_t>();
    // Every item takes at least its type byte.
    if (!count || *count > rest_.size()) return std::nullopt;
    // No reserve: nested counts would each claim room for the whole rest.
    XpcArray items;
    for (std::uint32_t i = 0; i < *count; ++i) {
      auto item = object(depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return XpcObject(std::move(items));
  }

  std::optional<XpcObject> dictionary(int depth) {
    const auto count = unsignedValue<std::uint32_t>();
    if (!count || *count > rest_.size()) return std::nullopt;
    XpcDictionary entries;
    std::string_view previous;
    for (std::uint32_t i = 0; i < *count; ++i) {
      const auto key = bytes();
      // Keys come sorted, once each, as the encoder writes them.
      if (!key || !isXpcString(*key) || (i > 0 && *key <= previous)) return std::nullopt;
      // previous views the input bytes, which outlive the loop, so comparing against it on the
      // next key stays valid.
      previous = *key;
      auto item = object(depth + 1);
      if (!item) return std::nullopt;
      entries.emplace(std::string(*key), std::move(*item));
    }
    return XpcObject(std::move(entries));
  }

  template <class Unsigned>
  std::optional<Unsigned> unsignedValue() {
    return takeLittleEndian<Unsigned>(rest_);
  }

  template <class Integer>
  std::optional<XpcObject> number() {
    const auto bits = unsignedValue<std::uint64_t>();
    if (!bits) return std::nullopt;
    // Eight bytes are read whatever Integer is; for int64_t the cast restores the sign.
    return XpcObject(static_cast<Integer>(*bits));
  }

  std::optional<std::string_view> bytes() {
    const auto size = unsignedValue<std::uint32_t>();
    // The claimed size is checked against what is left before slicing, so a length past the end
    // fails instead of reading beyond the input.
    if (!size || *size > rest_.size()) return std::nullopt;
    // The view points into the caller's bytes; the string and data cases copy out of it.
    const std::string_view text = rest_.substr(0, *size);
    rest_.remove_prefix(*size);
    return text;
  }

  std::string_view rest_;
  std::vector<std::shared_ptr<const UniqueFd>> rights_;
  std::size_t nextRight_ = 0;
};

}  // namespace

std::optional<XpcEncoded> encodeXpcObject(const XpcObject& object) {
  Encoder encoder;
  if (!encoder.object(object, 0)) return std::nullopt;
  XpcEncoded encoded = encoder.take();
  // Added only after a successful encode, in front of the body.
  encoded.bytes.insert(0, kMagic);
  return encoded;
}

std::optional<XpcObject> decodeXpcObject(std::string_view bytes, std::vector<std::shared_ptr<const UniqueFd>> rights) {
  // Input without the magic is no XPC object.
  if (!bytes.starts_with(kMagic)) return std::nullopt;
  return Decoder(bytes.substr(kMagic.size()), std::move(rights)).whole();
}

}  // namespace korvo::platform
