// One selector's implementation: a callable of a declared signature, kept type-erased and
// handed out only to a caller that asks for that same signature. Built by class definitions
// and class records; immutable afterwards, so any thread may read it.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <utility>

#include "platform/class_registry/c_signature.h"
#include "platform/class_registry/class_record.h"

namespace korvo::platform {

class Method {
 public:
  template <class Sig>
  static Method fromFunction(std::function<Sig> function) {
    Method method;
    method.callable_ = std::move(function);
    return method;
  }

  // From a framework's class record; `signature` is its text form (class_record.h).
  static Method fromRecord(std::string signature, KorvoMethodImp imp) {
    Method method;
    method.record_signature_ = std::move(signature);
    method.record_imp_ = imp;
    return method;
  }

  // The implementation when it was declared with exactly `Sig`, else an empty function.
  template <class Sig>
  std::function<Sig> as() const {
    if (const auto* function = std::any_cast<std::function<Sig>>(&callable_)) return *function;
    if constexpr (CSignature<Sig>::kKnown) {
      if (record_imp_ != nullptr && record_signature_ == CSignature<Sig>::text()) {
        // The record declared this very signature, so the pointer has this type.
        return reinterpret_cast<Sig*>(record_imp_);
      }
    }
    return {};
  }

 private:
  Method() = default;

  std::any callable_;
  std::string record_signature_;
  KorvoMethodImp record_imp_ = nullptr;
};

}  // namespace korvo::platform
