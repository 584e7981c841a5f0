// Results of promptlink's steps: a value, "no context", or a failure that
// carries an error word or a system error text. Failures are never shown; the
// hook answers "{}" for all of them.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace korvo::promptlink {

struct Failure {
  std::string word;
  bool operator==(const Failure&) const = default;
};

// A check that did not pass: the normal, quiet end of a run without context.
struct NoContext {
  bool operator==(const NoContext&) const = default;
};

template <class T>
using Result = std::variant<T, Failure>;

// What the worker hands to the main thread: a context text (possibly empty)
// or a failure.
using WorkerOutcome = std::variant<std::string, Failure>;

Failure system_failure(const char* what, int error_number);

}  // namespace korvo::promptlink
