// The five virtual-machine detectors. Each asks the probe and yields at most
// one indicator; the detector threads run them side by side, so each one runs
// its own queries (the hardware model included).
#pragma once

#include <optional>

#include "identity-probe/evaluation.h"
#include "identity-probe/probe.h"

namespace korvo::hostsense {

std::optional<Indicator> detect_vmware(const Probe& probe);
std::optional<Indicator> detect_virtualbox(const Probe& probe);
std::optional<Indicator> detect_parallels(const Probe& probe);
std::optional<Indicator> detect_hw_model_signature(const Probe& probe);
std::optional<Indicator> detect_tsc(const Probe& probe);

using Detector = std::optional<Indicator> (*)(const Probe&);

// In the order their threads start.
inline constexpr Detector DETECTORS[] = {detect_vmware, detect_virtualbox, detect_parallels,
                                         detect_hw_model_signature, detect_tsc};

}  // namespace korvo::hostsense
