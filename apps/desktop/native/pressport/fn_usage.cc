/*
 * Reads the system's fn usage setting from its defaults domain and turns whatever value is stored
 * into an int32. Integers wrap to 32 bits, reals are clamped and truncated, and text is parsed
 * strictly in base ten. A missing value, an unreadable value or any other type gives 0.
 */
#include "apps/desktop/native/pressport/fn_usage.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/defaults/user_defaults.h"

namespace korvo::pressport {
namespace {

using Limits = std::numeric_limits<std::int32_t>;

std::int32_t fromReal(double value) {
  if (std::isnan(value)) return 0;
  if (value <= Limits::min()) return Limits::min();
  if (value >= Limits::max()) return Limits::max();
  return static_cast<std::int32_t>(value);
}

}  // namespace

// "+5" gives 5, while "+-5", " 5" and "5x" give nothing. A number outside int32 makes from_chars
// report an error, so it also gives nothing.
std::optional<std::int32_t> parseFnUsageText(std::string_view text) {
  // from_chars takes a "-" but no "+", and no leading blank.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int32_t fnUsageOf(const std::optional<platform::DefaultsValue>& value) {
  if (!value) return 0;
  if (const auto* whole = std::get_if<std::int64_t>(&*value)) {
    // Keeps the low 32 bits: 4294967295 becomes -1 and 4294967296 becomes 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*whole));
  }
  if (const auto* real = std::get_if<double>(&*value)) return fromReal(*real);
  if (const auto* text = std::get_if<std::string>(&*value)) return parseFnUsageText(*text).value_or(0);
  return 0;
}

std::int32_t systemFnUsageType() {
  platform::UserDefaults* domain = platform::UserDefaults::suite(kFnUsageDomain);
  if (domain == nullptr) return 0;
  // The domain is reread before each lookup, so a value another process has changed is seen.
  domain->synchronize();  // another process may have changed it since
  return fnUsageOf(domain->objectForKey(kFnUsageKey));
}

}  // namespace korvo::pressport
