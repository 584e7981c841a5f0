// Any bytes as the stored fn usage text: the reader agrees with a plain
// digit-by-digit reading of the same grammar, and never fails badly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "apps/desktop/native/pressport/fn_usage.h"

namespace {

std::optional<std::int32_t> readByHand(std::string_view text) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) at = 1;
  if (at == text.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  bool tooLarge = false;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > 2147483648) {
      tooLarge = true;
      magnitude = 2147483648;  // keeps reading the digits, without overflow
    }
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (tooLarge || value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (korvo::pressport::parseFnUsageText(text) != readByHand(text)) std::abort();
  return 0;
}
