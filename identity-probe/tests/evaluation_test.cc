/*
 * Tests how evaluate_indicators turns detector indicators into a verdict, how percentage_of scales
 * the confidence to a whole percentage, and the brand text for each type code.
 */
#include "identity-probe/evaluation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "identity-probe/vm_type.h"

namespace korvo::hostsense {
namespace {

Indicator reliable(double score, uint32_t vm_type) { return {score, vm_type, true}; }

// Unreliable indicators are dropped first. The largest score names the type, with a tie going to
// the later indicator, and once it reaches 0.8 the confidence is the average. For example, 0.8 and
// 0.9 give 85, while 1.3 and 0.9 give 109 because 0.6 + 0.7 is just under 1.3. Below 0.8, three
// scores averaging about 0.33 still make a VM, reported at 26, which is under their plain average;
// 0.2, 0.3, 0.3 does not make a VM, and neither do two scores of 0.3.
TEST(HostsenseEvaluation, AveragesMaximaAndTiesGiveTheVerdict) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<Indicator> indicators;
    bool is_vm;
    uint32_t vm_type;
    int32_t percentage;
  } cases[] = {
      {"nothing", {}, false, NONE, 0},
      {"only the timing one", {{0.1, TIME_EVIDENCE, false}}, false, NONE, 0},
      {"cpu vendor alone", {reliable(0.8, VMWARE)}, true, VMWARE, 80},
      {"two weak probes", {reliable(0.6 + 0.7, VMWARE)}, true, VMWARE, 129},
      {"vendor and signature average", {reliable(0.8, VMWARE), reliable(0.9, VMWARE)}, true, VMWARE, 85},
      {"all four probes and signature", {reliable(0.8 + 0.6 + 0.7 + 0.7, VMWARE), reliable(0.9, VMWARE)},
       true, VMWARE, 185},
      {"the largest score names the kind", {reliable(0.6 + 0.7, VMWARE), reliable(0.9, QEMU)}, true, VMWARE, 109},
      {"tie goes to the later", {reliable(1.4, VMWARE), reliable(1.4, VIRTUALBOX)}, true, VIRTUALBOX, 140},
      {"tie the other way", {reliable(1.4, VIRTUALBOX), reliable(1.4, VMWARE)}, true, VMWARE, 140},
      {"unreliable never counts", {reliable(0.8, KVM), {5.0, VMWARE, false}}, true, KVM, 80},
      {"three low scores", {reliable(0.3, XEN), reliable(0.4, KVM), reliable(0.3, XEN)}, true, KVM, 26},
      {"two low scores", {reliable(0.3, XEN), reliable(0.3, KVM)}, false, NONE, 0},
      {"three below 0.3 on average", {reliable(0.2, XEN), reliable(0.3, KVM), reliable(0.3, XEN)},
       false, NONE, 0},
      {"a single score below 0.8", {reliable(0.7, XEN)}, false, NONE, 0},
      {"a huge score saturates", {reliable(1e300, XEN)}, true, XEN, std::numeric_limits<int32_t>::max()},
      {"a NaN score is never the best", {reliable(kNaN, XEN), reliable(0.9, KVM)}, true, KVM, 90},
  };
  // A NaN paired with 0.9 gives KVM at 90, not the 0 that a NaN confidence maps to.
  for (const auto& c : cases) {
    const VmVerdict verdict = evaluate_indicators(c.indicators);
    EXPECT_EQ(verdict.is_vm, c.is_vm) << c.name;
    EXPECT_EQ(verdict.vm_type, c.vm_type) << c.name;
    EXPECT_EQ(percentage_of(verdict), c.percentage) << c.name;
  }
}

// Multiplies the confidence by 100 and cuts toward zero, so 0.999 gives 99 and -0.015 gives -1.
// Values beyond int32_t clamp to its limits, and NaN gives 0.
TEST(HostsenseEvaluation, PercentageTruncatesTowardZeroAndSaturates) {
  const struct {
    double confidence;
    int32_t percentage;
  } cases[] = {{0.0, 0},   {0.999, 99}, {1.2999999999999998, 129}, {-0.015, -1},
               {-1e300, std::numeric_limits<int32_t>::min()},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(percentage_of({true, VMWARE, c.confidence}), c.percentage) << c.confidence;
  }
}

// Codes absent from the table, here 0, the gap at 17 and the largest uint32_t, all read Unknown.
TEST(HostsenseEvaluation, EveryKindHasItsBrand) {
  const struct {
    uint32_t code;
    std::string brand;
  } cases[] = {{10, "VMware"},        {11, "VirtualBox"},    {12, "Xen"},          {13, "KVM"},
               {14, "Hyper-V"},       {15, "Parallels"},     {16, "QEMU"},         {30, "AWS EC2"},
               {31, "Azure VM"},      {32, "Zeltara Vardel"}, {33, "Tencent CVM"}, {34, "Google Cloud"},
               {50, "Docker"},        {51, "LXC"},           {52, "Kubernetes"},   {53, "Containerd"},
               {71, "Time Evidence"}, {91, "None"},          {92, "Other"},        {0, "Unknown"},
               {17, "Unknown"},       {0xFFFFFFFF, "Unknown"}};
  for (const auto& c : cases) EXPECT_EQ(brand_of(c.code), c.brand) << c.code;
}

}  // namespace
}  // namespace korvo::hostsense
