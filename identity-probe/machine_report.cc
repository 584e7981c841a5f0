/*
 * Writes the report as one JSON object by hand in fixed member order: three codes, a nested vmInfo
 * object, and the account outcome only when one is set.
 */
#include "identity-probe/machine_report.h"

#include "common/json_string.h"

namespace korvo::hostsense {
namespace {

std::string_view outcome_text(AccountOutcome outcome) {
  switch (outcome) {
    case AccountOutcome::SUCCESS: return "success";
    case AccountOutcome::FAILED: return "failed";
    case AccountOutcome::INVALID_INPUT: return "invalid_input";
  }
  // Reached only for a value outside the three enumerators, which then gives empty text.
  return "";
}

void append_member(std::string& out, std::string_view key) {
  // A comma goes before every member except the first of an object, found by the last character
  // being its opening brace, which holds for vmInfo too; `out` starts as "{" so back() always has
  // a character.
  if (out.back() != '{') out.push_back(',');
  append_json_string(out, key);
  out.push_back(':');
}

}  // namespace

std::string report_json(const MachineReport& report) {
  std::string out = "{";
  append_member(out, "machineToken");
  append_json_string(out, report.machine_token);
  append_member(out, "machineType");
  append_json_string(out, report.machine_type);
  append_member(out, "machineCode");
  append_json_string(out, report.machine_code);
  append_member(out, "vmInfo");
  out.push_back('{');
  append_member(out, "isVm");
  out += report.vm_info.is_vm ? "true" : "false";
  append_member(out, "brand");
  append_json_string(out, report.vm_info.brand);
  append_member(out, "percentage");
  out += std::to_string(report.vm_info.percentage);
  append_member(out, "vmTypeCode");
  out += std::to_string(report.vm_info.vm_type_code);
  out.push_back('}');
  if (report.account_outcome) {
    append_member(out, "accountOutcome");
    append_json_string(out, outcome_text(*report.account_outcome));
    if (*report.account_outcome == AccountOutcome::FAILED) {
      append_member(out, "accountReturnCode");
      out += std::to_string(report.account_return_code);
    }
  }
  out.push_back('}');
  return out;
}

}  // namespace korvo::hostsense
