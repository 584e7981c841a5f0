/*
 * Gives XXH64 hex digits with a number spliced in; the machine code hashes the machine type, so
 * both codes chain back to the token.
 */
#include "identity-probe/code_derivation.h"

#include <xxhash.h>

#include <cinttypes>
#include <cstdio>

namespace korvo::hostsense {

std::string derive_code(std::string_view text, int32_t number) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, XXH64(text.data(), text.size(), 0));
  char code[32];
  // Digits 0123456789abcdef and number 7 give 012345670789abcdef.
  const int length = std::snprintf(code, sizeof code, "%.8s%02" PRId32 "%s", hex, number, hex + 8);
  return std::string(code, static_cast<std::size_t>(length));
}

MachineCodes derive_machine_codes(std::string_view token, uint32_t vm_type, int32_t percentage) {
  MachineCodes codes;
  // The kind codes all fit 32 signed bits.
  codes.machine_type = derive_code(token, static_cast<int32_t>(vm_type));
  // Above 50 the percentage is lowered by one: 80 binds as 79, while 50 stays 50.
  codes.machine_code = derive_code(codes.machine_type, percentage > 50 ? percentage - 1 : percentage);
  return codes;
}

}  // namespace korvo::hostsense
