// A filesystem outcome as a value: what an operation gave, or why it failed.
// Returned by the runtime-folder and private-file helpers; plain data, any thread.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace korvo::platform {

struct FsError {
  int code = 0;      // errno of the failed call, or the errno that names the failed check
  std::string path;  // the path concerned
  std::string what;  // the call or the check that failed

  // The current errno, for the call `what` that just failed on `path`.
  static FsError fromErrno(const std::string& path, const char* what);

  // "<path>: <what>: <strerror(code)>", for logs.
  std::string message() const;
};

template <typename T>
class [[nodiscard]] FsResult {
 public:
  FsResult(T value) : state_(std::move(value)) {}
  FsResult(FsError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Asking for the value of a failure (or the error of a success) throws std::bad_variant_access.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const FsError& error() const { return std::get<1>(state_); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, FsError> state_;
};

}  // namespace korvo::platform
