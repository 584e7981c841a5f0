// A suite file as found on disk: any bytes, read as a reader reads it, then merged
// and written back as the next writer would, which must keep every value it read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "platform/defaults/suite_json.h"

namespace {

using namespace korvo::platform;

// Reals compare by what they mean: any NaN matches any NaN, and -0 is not 0.
bool sameValue(const DefaultsValue& a, const DefaultsValue& b) {
  const auto* x = std::get_if<double>(&a);
  const auto* y = std::get_if<double>(&b);
  if (x == nullptr || y == nullptr) return a == b;
  if (std::isnan(*x) || std::isnan(*y)) return std::isnan(*x) && std::isnan(*y);
  return *x == *y && std::signbit(*x) == std::signbit(*y);
}

bool sameEntries(const DefaultsEntries& a, const DefaultsEntries& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !sameValue(i->second, j->second)) return false;
  }
  return true;
}

DefaultsEntries entriesOfText(std::string_view text) {
  auto suite = parseSuiteJson(text);
  if (!suite) std::abort();  // what we wrote must read back
  return suiteEntries(*suite);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto suite = parseSuiteJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!suite) return 0;
  DefaultsEntries entries = suiteEntries(*suite);
  if (!sameEntries(entriesOfText(suiteJsonText(*suite)), entries)) std::abort();

  // A merge that removes the first key and sets another keeps the rest as read.
  PendingChanges changes{{"fuzz.set", DefaultsValue(0.1)}};
  if (!entries.empty()) changes.emplace(entries.begin()->first, std::nullopt);
  applyChanges(*suite, changes);
  for (const auto& [key, change] : changes) {
    if (change) {
      entries.insert_or_assign(key, *change);
    } else {
      entries.erase(key);
    }
  }
  if (!sameEntries(entriesOfText(suiteJsonText(*suite)), entries)) std::abort();
  return 0;
}
