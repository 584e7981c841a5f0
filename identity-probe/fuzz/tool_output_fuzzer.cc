// What the tools on PATH print, as the detectors read it: any bytes and exit
// statuses, through the detectors, the evaluation, the codes and the report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "identity-probe/code_derivation.h"
#include "identity-probe/detectors.h"
#include "identity-probe/machine_report.h"
#include "identity-probe/system_probe.h"
#include "identity-probe/vm_type.h"

namespace {

using namespace korvo::hostsense;

// Each query takes its answer from the front of the input: a status byte (even
// means exit 0, and for paths: found), then for commands and pgrep a length
// byte and that many bytes of output. In pgrep's, even pids are hostsense's own.
class FuzzedProbe : public Probe {
 public:
  explicit FuzzedProbe(std::string_view input) : input_(input) {}

  std::optional<std::string> run_command(std::string_view,
                                         const std::vector<std::string>&) const override {
    const bool exited_zero = take_status();
    return tool_output_text(exited_zero, std::string(take_output()));
  }
  bool process_running(std::string_view) const override {
    const bool exited_zero = take_status();
    const std::string_view listing = take_output();
    return exited_zero && lists_another_process(listing, [](pid_t pid) { return pid % 2 == 0; });
  }
  bool path_exists(const std::string&) const override { return take_status(); }

 private:
  bool take_status() const {
    const std::string_view status = take(1);
    return !status.empty() && (static_cast<unsigned char>(status[0]) & 1) == 0;
  }
  std::string_view take_output() const {
    const std::size_t length = input_.empty() ? 0 : static_cast<unsigned char>(take(1)[0]);
    return take(length);
  }
  std::string_view take(std::size_t count) const {
    const std::string_view taken = input_.substr(0, count);
    input_.remove_prefix(taken.size());
    return taken;
  }

  mutable std::string_view input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzedProbe probe(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<Indicator> indicators;
  for (const Detector detector : DETECTORS) {
    if (const std::optional<Indicator> indicator = detector(probe)) indicators.push_back(*indicator);
  }
  const VmVerdict verdict = evaluate_indicators(indicators);
  const int32_t percentage = percentage_of(verdict);
  // The detectors' weights bound the percentage.
  if (percentage < 0 || percentage > 340) std::abort();
  MachineReport report;
  report.machine_token = "token";
  report.vm_info = {verdict.is_vm, std::string(brand_of(verdict.vm_type)), percentage, verdict.vm_type};
  const MachineCodes codes = derive_machine_codes(report.machine_token, verdict.vm_type, percentage);
  report.machine_type = codes.machine_type;
  report.machine_code = codes.machine_code;
  if (codes.machine_type.size() != 18 || codes.machine_code.size() < 18 ||
      report_json(report).find('\n') != std::string::npos) {
    std::abort();
  }
  return 0;
}
