#include "identity-probe/detectors.h"

#include <string>

#include "identity-probe/lowercase_match.h"
#include "identity-probe/vm_type.h"

namespace korvo::hostsense {
namespace {

constexpr double STRONG = 0.8;   // a brand named by the system itself
constexpr double PROCESS = 0.6;  // a guest tool running
constexpr double PATH = 0.7;     // a guest device or folder
constexpr double BRAND_THRESHOLD = 0.8;
constexpr double SIGNATURE_SCORE = 0.9;
constexpr double TSC_SCORE = 0.1;

std::optional<std::string> sysctl(const Probe& probe, const char* key) {
  return probe.run_command("sysctl", {"-n", key});
}

std::optional<std::string> hardware_model(const Probe& probe) { return sysctl(probe, "hw.model"); }

bool lowercase_output_contains(const std::optional<std::string>& output, std::string_view pattern) {
  return output && lowercase_contains(*output, pattern);
}

// Every probe runs: the sum, not the first hit, makes the indicator.
std::optional<Indicator> brand_indicator(double score, uint32_t vm_type) {
  if (score < BRAND_THRESHOLD) return std::nullopt;
  return Indicator{score, vm_type, true};
}

}  // namespace

std::optional<Indicator> detect_vmware(const Probe& probe) {
  double score = 0.0;
  if (lowercase_output_contains(sysctl(probe, "machdep.cpu.vendor"), "vmware")) score += STRONG;
  if (probe.process_running("vmtoolsd")) score += PROCESS;
  if (probe.path_exists("/dev/vmci")) score += PATH;
  // Shared folders show as "hgfs" in the mount table, as written.
  const std::optional<std::string> mounts = probe.run_command("mount", {});
  if (mounts && mounts->find("hgfs") != std::string::npos) score += PATH;
  return brand_indicator(score, VMWARE);
}

std::optional<Indicator> detect_virtualbox(const Probe& probe) {
  double score = 0.0;
  if (lowercase_output_contains(hardware_model(probe), "virtualbox")) score += STRONG;
  if (probe.process_running("VBoxService")) score += PROCESS;
  if (probe.path_exists("/dev/vboxguest")) score += PATH;
  if (probe.path_exists("/dev/vboxuser")) score += PATH;
  return brand_indicator(score, VIRTUALBOX);
}

std::optional<Indicator> detect_parallels(const Probe& probe) {
  double score = 0.0;
  if (lowercase_output_contains(hardware_model(probe), "parallels")) score += STRONG;
  if (probe.process_running("prl_client_app")) score += PROCESS;
  if (probe.process_running("prl_tools_service")) score += PROCESS;
  if (probe.path_exists("/dev/prl_tg")) score += PATH;
  if (probe.path_exists("/usr/lib/parallels")) score += PATH;
  return brand_indicator(score, PARALLELS);
}

std::optional<Indicator> detect_hw_model_signature(const Probe& probe) {
  const std::optional<std::string> model = hardware_model(probe);
  if (!model) return std::nullopt;
  const std::string lower = lowercase_for_ascii_match(*model);
  static constexpr struct {
    std::string_view pattern;
    uint32_t vm_type;
  } kSignatures[] = {{"vmware", VMWARE}, {"virtualbox", VIRTUALBOX}, {"qemu", QEMU}, {"kvm", KVM}};
  for (const auto& signature : kSignatures) {
    if (lower.find(signature.pattern) != std::string::npos) {
      return Indicator{SIGNATURE_SCORE, signature.vm_type, true};
    }
  }
  return std::nullopt;
}

std::optional<Indicator> detect_tsc(const Probe& probe) {
  // Its value is not examined: the indicator only records that the timer is
  // visible, and never counts in the verdict.
  if (!sysctl(probe, "machdep.tsc.frequency")) return std::nullopt;
  return Indicator{TSC_SCORE, TIME_EVIDENCE, false};
}

}  // namespace korvo::hostsense
