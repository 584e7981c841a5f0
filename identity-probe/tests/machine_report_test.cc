/*
 * Tests report_json: the members in their fixed order, the account members added only when an
 * outcome is set, and the escaping applied to the token string.
 */
#include "identity-probe/machine_report.h"

#include <gtest/gtest.h>

namespace korvo::hostsense {
namespace {

// Builds a non-VM report with fixed type and code strings, so each case can change a single
// member.
MachineReport not_a_vm(std::string token) {
  MachineReport report;
  report.machine_token = std::move(token);
  report.machine_type = "44bc2cf591ad770999";
  report.machine_code = "ac89c58900e4cf770b";
  report.vm_info = {false, "None", 0, 91};
  return report;
}

TEST(HostsenseMachineReport, WritesTheMembersInTheirFixedOrder) {
  EXPECT_EQ(report_json(not_a_vm("abc")),
            R"({"machineToken":"abc","machineType":"44bc2cf591ad770999","machineCode":"ac89c58900e4cf770b",)"
            R"("vmInfo":{"isVm":false,"brand":"None","percentage":0,"vmTypeCode":91}})");
}

// No outcome adds nothing. Only the failed outcome also writes the return code, which can go up to
// the int32_t maximum.
TEST(HostsenseMachineReport, AccountMembersOnlyWhenTheyApply) {
  const struct {
    std::optional<AccountOutcome> outcome;
    int32_t code;
    std::string tail;
  } cases[] = {
      {std::nullopt, 0, "}}"},
      {AccountOutcome::SUCCESS, 0, R"(},"accountOutcome":"success"})"},
      {AccountOutcome::INVALID_INPUT, 0, R"(},"accountOutcome":"invalid_input"})"},
      {AccountOutcome::FAILED, -2, R"(},"accountOutcome":"failed","accountReturnCode":-2})"},
      {AccountOutcome::FAILED, 2147483647, R"(},"accountOutcome":"failed","accountReturnCode":2147483647})"},
  };
  for (const auto& c : cases) {
    MachineReport report = not_a_vm("abc");
    report.vm_info = {true, "VMware", 129, 10};
    report.account_outcome = c.outcome;
    report.account_return_code = c.code;
    const std::string json = report_json(report);
    // 15 is the length of "vmTypeCode":10, so this keeps the closing brace of vmInfo and
    // everything after it.
    EXPECT_EQ(json.substr(json.find(R"("vmTypeCode":10)") + 15), c.tail);
    EXPECT_NE(json.find(R"("vmInfo":{"isVm":true,"brand":"VMware","percentage":129,"vmTypeCode":10})"),
              std::string::npos);
  }
}

TEST(HostsenseMachineReport, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  const struct {
    std::string token;
    std::string written;
  } cases[] = {
      {"q\"b\\", R"(q\"b\\)"},
      {"\b\t\n\f\r", R"(\b\t\n\f\r)"},
      {std::string("\x00\x01\x0b\x1f", 4), R"(\u0000\u0001\u000b\u001f)"},
      {"/\x7f", "/\x7f"},
      {"\xC3\xA9\xE2\x80\xA8\xEF\xBF\xBD", "\xC3\xA9\xE2\x80\xA8\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const std::string json = report_json(not_a_vm(c.token));
    // Keeps the opening brace and the token member, up to the comma before machineType.
    EXPECT_EQ(json.substr(0, json.find(",\"machineType\"")), "{\"machineToken\":\"" + c.written + "\"");
  }
}

}  // namespace
}  // namespace korvo::hostsense
