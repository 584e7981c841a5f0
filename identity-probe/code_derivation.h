// The two short codes of the report, derived from the machine token with XXH64:
// machineType binds the token to the virtual-machine kind, machineCode binds
// machineType to the percentage. Main thread, after the evaluation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvo::hostsense {

// XXH64 (seed 0) of the text's bytes as 16 lowercase hex digits, split after
// the eighth by the number in decimal, zero-padded to at least two digits.
std::string derive_code(std::string_view text, int32_t number);

struct MachineCodes {
  std::string machine_type;
  std::string machine_code;
};

MachineCodes derive_machine_codes(std::string_view token, uint32_t vm_type, int32_t percentage);

}  // namespace korvo::hostsense
