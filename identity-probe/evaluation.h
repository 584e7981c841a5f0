// What one virtual-machine detector found, and the evaluation that turns the
// findings of a run into the verdict of the report. Called by the main routine
// once all detectors have ended; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace korvo::hostsense {

struct Indicator {
  double score = 0.0;  // the weights of the probes that fired, added in probe order
  uint32_t vm_type = 0;
  bool reliable = false;  // only reliable indicators count
};

struct VmVerdict {
  bool is_vm = false;
  uint32_t vm_type = 0;
  double confidence = 0.0;
};

// `indicators` in arrival order: among equal scores the later one wins.
VmVerdict evaluate_indicators(const std::vector<Indicator>& indicators);

// confidence × 100 truncated toward zero, saturated to 32 bits (NaN gives 0):
// any list is evaluated, and no score may make the conversion undefined.
int32_t percentage_of(const VmVerdict& verdict);

}  // namespace korvo::hostsense
