/*
 * Tests each detector against a FakeProbe that answers from tables. It covers which probes each
 * brand detector adds up and the 0.8 total it needs, the exact order of queries, the first-match
 * rule of the hardware model signature, the timing detector, and the lowercasing used for pattern
 * matches.
 */
#include "identity-probe/detectors.h"

#include <gtest/gtest.h>

#include <string>

#include "identity-probe/lowercase_match.h"
#include "identity-probe/tests/fake_probe.h"
#include "identity-probe/vm_type.h"

namespace korvo::hostsense {
namespace {

using testing::FakeProbe;

// FakeProbe keys its answers by program and arguments joined with single spaces, so these strings
// must match exactly what the detectors ask.
constexpr const char* kVendor = "sysctl -n machdep.cpu.vendor";
constexpr const char* kModel = "sysctl -n hw.model";
constexpr const char* kTsc = "sysctl -n machdep.tsc.frequency";

// yields says whether an indicator is expected at all, and score and type are checked only when it
// is.
struct Expected {
  bool yields;
  double score = 0.0;
  uint32_t vm_type = 0;
};

void expect_indicator(const std::optional<Indicator>& indicator, const Expected& expected,
                      const std::string& name) {
  ASSERT_EQ(indicator.has_value(), expected.yields) << name;
  if (!indicator) return;
  EXPECT_EQ(indicator->score, expected.score) << name;  // sums in probe order, exactly
  EXPECT_EQ(indicator->vm_type, expected.vm_type) << name;
  EXPECT_TRUE(indicator->reliable) << name;
}

// The weights seen here are 0.8 for CPU vendor or model, 0.6 for each tool process, and 0.7 for
// each device, path or hgfs mount. A lone 0.6 or 0.7 stays below 0.8 and yields nothing, while two
// weak probes add up to 1.3. Output with a trailing newline still matches, but capital HGFS in the
// mount text does not count.
TEST(HostsenseDetectors, BrandDetectorsAddTheirProbesAndNeedAtLeastPointEight) {
  const struct {
    const char* name;
    Detector detector;
    testing::ProbeAnswers answers;
    Expected expected;
  } cases[] = {
      {"vmware vendor alone", detect_vmware, {.outputs = {{kVendor, "VMwareVMware\n"}}}, {true, 0.8, VMWARE}},
      {"vmware vendor of another cpu", detect_vmware, {.outputs = {{kVendor, "GenuineIntel\n"}}}, {false}},
      {"vmtoolsd alone", detect_vmware, {.running = {"vmtoolsd"}}, {false}},
      {"vmtoolsd and vmci", detect_vmware, {.running = {"vmtoolsd"}, .paths = {"/dev/vmci"}},
       {true, 0.6 + 0.7, VMWARE}},
      {"vmci and hgfs mount", detect_vmware,
       {.outputs = {{"mount", ".host:/ on /Volumes/VMware Shared Folders (vmhgfs, nodev, nosuid)\n"}},
        .paths = {"/dev/vmci"}},
       {true, 0.7 + 0.7, VMWARE}},
      {"HGFS in capitals does not count", detect_vmware,
       {.outputs = {{"mount", "/dev/disk2 on /HGFS (apfs)\n"}}, .running = {"vmtoolsd"}}, {false}},
      {"every vmware probe", detect_vmware,
       {.outputs = {{kVendor, "VMwareVMware"}, {"mount", "vmhgfs"}}, .running = {"vmtoolsd"}, .paths = {"/dev/vmci"}},
       {true, 0.8 + 0.6 + 0.7 + 0.7, VMWARE}},
      {"virtualbox model", detect_virtualbox, {.outputs = {{kModel, "VirtualBox\n"}}}, {true, 0.8, VIRTUALBOX}},
      {"vboxguest alone", detect_virtualbox, {.paths = {"/dev/vboxguest"}}, {false}},
      {"virtualbox without its model", detect_virtualbox,
       {.running = {"VBoxService"}, .paths = {"/dev/vboxguest", "/dev/vboxuser"}},
       {true, 0.6 + 0.7 + 0.7, VIRTUALBOX}},
      {"every virtualbox probe", detect_virtualbox,
       {.outputs = {{kModel, "virtualbox"}}, .running = {"VBoxService"}, .paths = {"/dev/vboxguest", "/dev/vboxuser"}},
       {true, 0.8 + 0.6 + 0.7 + 0.7, VIRTUALBOX}},
      {"both parallels processes", detect_parallels, {.running = {"prl_client_app", "prl_tools_service"}},
       {true, 0.6 + 0.6, PARALLELS}},
      {"every parallels probe", detect_parallels,
       {.outputs = {{kModel, "Parallels-ARM-Virtual-Machine\n"}},
        .running = {"prl_client_app", "prl_tools_service"},
        .paths = {"/dev/prl_tg", "/usr/lib/parallels"}},
       {true, 0.8 + 0.6 + 0.6 + 0.7 + 0.7, PARALLELS}},
      {"a real mac", detect_parallels, {.outputs = {{kModel, "MacBookPro18,3\n"}}}, {false}},
  };
  for (const auto& c : cases) expect_indicator(c.detector(FakeProbe(c.answers)), c.expected, c.name);
}

// Every detector runs all its probes even after one has matched. Each detector that uses the model
// asks for it again, so the model is queried three times in all.
TEST(HostsenseDetectors, EveryProbeRunsInOrderEvenAfterOneFired) {
  const FakeProbe probe({.outputs = {{kVendor, "VMwareVMware"}, {kModel, "VirtualBox"}}});
  detect_vmware(probe);
  detect_virtualbox(probe);
  detect_parallels(probe);
  detect_hw_model_signature(probe);
  detect_tsc(probe);
  const std::vector<std::string> expected = {
      kVendor, "pgrep -f vmtoolsd", "stat /dev/vmci", "mount",
      kModel, "pgrep -f VBoxService", "stat /dev/vboxguest", "stat /dev/vboxuser",
      kModel, "pgrep -f prl_client_app", "pgrep -f prl_tools_service", "stat /dev/prl_tg",
      "stat /usr/lib/parallels",
      kModel,
      kTsc};
  EXPECT_EQ(probe.queries(), expected);
}

// Patterns are tried in a fixed order rather than by where they occur in the text, so VMWARE comes
// before QEMU and VIRTUALBOX before KVM. A failed model command yields nothing.
TEST(HostsenseDetectors, HardwareModelSignatureTakesTheFirstPatternInOrder) {
  const struct {
    std::optional<std::string> model;
    Expected expected;
  } cases[] = {
      {std::nullopt, {false}},
      {"MacBookPro18,3", {false}},
      {"VMware7,1", {true, 0.9, VMWARE}},
      {"QEMU Virtual Machine", {true, 0.9, QEMU}},
      {"kvm", {true, 0.9, KVM}},
      {"\xE2\x84\xAAVM", {true, 0.9, KVM}},               // KELVIN SIGN lowercases to k
      {"V\xC4\xB0RTUALBOX", {false}},                      // I WITH DOT keeps its dot
      {"qemu on VMware", {true, 0.9, VMWARE}},
      {"KVM with VirtualBox", {true, 0.9, VIRTUALBOX}},
  };
  for (const auto& c : cases) {
    FakeProbe probe;
    // Leaving the key out makes run_command return no output, which is how the nullopt case is
    // produced.
    if (c.model) probe.answers.outputs[kModel] = *c.model;
    expect_indicator(detect_hw_model_signature(probe), c.expected, c.model.value_or("(nothing)"));
  }
}

// Only a failed command yields nothing. Any output, even empty, counts as weak timing evidence at
// 0.1 and is marked unreliable.
TEST(HostsenseDetectors, TimingEvidenceIsAnyOutputAndNeverReliable) {
  FakeProbe silent;
  EXPECT_FALSE(detect_tsc(silent));
  for (const std::string output : {"2592000000\n", ""}) {
    FakeProbe probe;
    probe.answers.outputs[kTsc] = output;
    const std::optional<Indicator> indicator = detect_tsc(probe);
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->score, 0.1);
    EXPECT_EQ(indicator->vm_type, TIME_EVIDENCE);
    EXPECT_FALSE(indicator->reliable);
  }
}

// ASCII A to Z are lowered, while the bracket and at sign just outside that range stay as they
// are.
TEST(HostsenseDetectors, LowercasingMapsWhatCanFormAsciiLetters) {
  const struct {
    std::string text;
    std::string lower;
  } cases[] = {
      {"VMware", "vmware"},
      {"\xE2\x84\xAA", "k"},
      {"\xC4\xB0", "i\xCC\x87"},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // other letters cannot form an ASCII pattern
      {"[Z@]", "[z@]"},
  };
  for (const auto& c : cases) EXPECT_EQ(lowercase_for_ascii_match(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace korvo::hostsense
