// The text form of a plain C function signature (grammar in class_record.h), used to check
// a caller's expected signature against what a framework's class record declares.
// Compile-time helpers; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace korvo::platform {

template <class T>
struct CType {
  static constexpr bool kKnown = false;
};

#define KORVO_C_TYPE(type, text)                       \
  template <>                                          \
  struct CType<type> {                                 \
    static constexpr bool kKnown = true;               \
    static std::string name() { return text; }         \
  };
KORVO_C_TYPE(void, "void")
KORVO_C_TYPE(bool, "bool")
KORVO_C_TYPE(std::int32_t, "i32")
KORVO_C_TYPE(std::uint32_t, "u32")
KORVO_C_TYPE(std::int64_t, "i64")
KORVO_C_TYPE(std::uint64_t, "u64")
KORVO_C_TYPE(double, "f64")
KORVO_C_TYPE(const char*, "cstr")
KORVO_C_TYPE(void*, "ptr")
#undef KORVO_C_TYPE

template <class Sig>
struct CSignature {
  static constexpr bool kKnown = false;
};

template <class R, class... A>
struct CSignature<R(A...)> {
  static constexpr bool kKnown = CType<R>::kKnown && (CType<A>::kKnown && ...);
  static std::string text() {
    std::string text = CType<R>::name();
    text += '(';
    bool first = true;
    ((text += first ? "" : ",", text += CType<A>::name(), first = false), ...);
    text += ')';
    return text;
  }
};

template <class R, class... A>
struct CType<R (*)(A...)> {
  static constexpr bool kKnown = CSignature<R(A...)>::kKnown;
  static std::string name() {
    std::string name(1, '[');
    name += CSignature<R(A...)>::text();
    name += ']';
    return name;
  }
};

}  // namespace korvo::platform
