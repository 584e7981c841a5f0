/*
 * Reads the string under "account" from JSON text: either an object with exactly one string-valued
 * "account" member, or an array holding exactly one string. A recursive-descent Reader walks the
 * text with one cursor, validating every other value without keeping it, and fails on anything
 * left after the top-level value. Only member names and the answered string are decoded.
 */
#include "identity-probe/account_json.h"

#include <cstddef>

#include "common/utf8.h"

namespace korvo::hostsense {
namespace {

// Deeper values than a 1024-byte line can close are malformed anyway; the
// limit keeps the recursion bounded for any input.
constexpr int kMaxDepth = 512;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // A top-level value other than an object or array leaves found empty, so the answer is empty
  // whatever follows.
  std::optional<std::string> account() {
    skip_space();
    std::optional<std::string> found;
    if (take('{')) {
      found = account_member();
    } else if (take('[')) {
      found = only_element();
    }
    skip_space();
    // Trailing text such as {"account":"a"} x fails the whole line even though the account was
    // read.
    if (at_ != text_.size()) return std::nullopt;
    return found;
  }

 private:
  // A second "account", a non-string one, or one that decodes to nothing fails the whole object;
  // an object without it answers empty.
  std::optional<std::string> account_member() {
    std::optional<std::string> account;
    skip_space();
    if (take('}')) return std::nullopt;
    do {
      skip_space();
      std::optional<std::string> name;
      if (!string(&name)) return std::nullopt;
      skip_space();
      if (!take(':')) return std::nullopt;
      skip_space();
      if (name == "account") {
        std::optional<std::string> value;
        if (account || !string(&value) || !value) return std::nullopt;
        account = std::move(value);
      } else if (!value(1)) {
        return std::nullopt;
      }
      skip_space();
    } while (take(','));
    if (!take('}')) return std::nullopt;
    return account;
  }

  // Exactly one string: ["a","b"] fails at the bracket check and [] fails because no string
  // follows.
  std::optional<std::string> only_element() {
    skip_space();
    std::optional<std::string> element;
    if (!string(&element)) return std::nullopt;
    skip_space();
    if (!take(']')) return std::nullopt;
    return element;
  }

  // Depth above kMaxDepth fails, bounding the recursion; the first character picks the kind, and
  // anything else is tried as a number.
  bool value(int depth) {
    if (depth > kMaxDepth || at_ == text_.size()) return false;
    switch (text_[at_]) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string(nullptr);
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  bool object(int depth) {
    ++at_;
    skip_space();
    if (take('}')) return true;
    do {
      skip_space();
      if (!string(nullptr)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      if (!value(depth + 1)) return false;
      skip_space();
    } while (take(','));
    return take('}');
  }

  bool array(int depth) {
    ++at_;
    skip_space();
    if (take(']')) return true;
    do {
      skip_space();
      if (!value(depth + 1)) return false;
      skip_space();
    } while (take(','));
    return take(']');
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a truncated "tru" compares unequal.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A lone 0 consumes no further digits, so 01 leaves the 1 for the caller's separator check,
  // which fails.
  bool number() {
    take('-');
    if (!take('0') && !digits()) return false;
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ != start;
  }

  // Whether a well-formed string comes next. Decodes it into `out` when that
  // is given: to nothing when an escape leaves a surrogate unpaired, which no
  // UTF-8 text can hold.
  bool string(std::optional<std::string>* out) {
    if (!take('"')) return false;
    // Decoding starts from an empty string; once reset by a surrogate it stays empty and the rest
    // is only validated.
    if (out) out->emplace();
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Raw control bytes are refused; bytes from 0x80 up are copied through unchecked.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (out && *out) (*out)->push_back(c);
        continue;
      }
      if (at_ == text_.size()) return false;
      const char escape = text_[at_++];
      char32_t code = 0;
      switch (escape) {
        case '"': case '\\': case '/': code = static_cast<char32_t>(escape); break;
        case 'b': code = '\b'; break;
        case 'f': code = '\f'; break;
        case 'n': code = '\n'; break;
        case 'r': code = '\r'; break;
        case 't': code = '\t'; break;
        case 'u':
          if (!escaped_code_point(code)) return false;
          break;
        default: return false;
      }
      if (!out || !*out) continue;
      if (code >= 0xD800 && code <= 0xDFFF) {
        out->reset();
      } else {
        append_utf8(**out, code);
      }
    }
    // The text ended before a closing quote.
    return false;
  }

  // After "\u": one code point, from a surrogate pair where it takes two; a
  // surrogate without its other half stays as it is.
  bool escaped_code_point(char32_t& code) {
    if (!hex4(code)) return false;
    // Only a high surrogate looks for a partner; a lone low one is returned as is and emptied by
    // the caller.
    if (code < 0xD800 || code > 0xDBFF) return true;
    const std::size_t after_high = at_;
    char32_t low = 0;
    if (take('\\') && take('u') && hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else {
      at_ = after_high;  // whatever follows is read on its own
    }
    return true;
  }

  bool hex4(char32_t& code) {
    // Fewer than four characters left means the escape is cut off.
    if (text_.size() - at_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      // Each hex digit shifts in four bits: 00e9 gives 0xE9.
      code = (code << 4) | static_cast<char32_t>(digit);
    }
    return true;
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// A new Reader per call, so the cursor never carries over between texts.
std::optional<std::string> account_from_json(std::string_view text) {
  return Reader(text).account();
}

}  // namespace korvo::hostsense
