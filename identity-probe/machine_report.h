// The one JSON line hostsense prints: compact, members in a fixed order (not
// sorted), absent members left out. Built and written by the main routine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvo::hostsense {

struct VmInfo {
  bool is_vm = false;
  std::string brand;
  int32_t percentage = 0;
  uint32_t vm_type_code = 0;
};

enum class AccountOutcome { SUCCESS, FAILED, INVALID_INPUT };

struct MachineReport {
  std::string machine_token;
  std::string machine_type;
  std::string machine_code;
  VmInfo vm_info;
  std::optional<AccountOutcome> account_outcome;  // only with --account-stdin
  int32_t account_return_code = 0;                // written only when FAILED
};

// Without the line feed.
std::string report_json(const MachineReport& report);

}  // namespace korvo::hostsense
