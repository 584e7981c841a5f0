/*
 * Reduces the reliable indicators to one verdict by three rules in turn, using their count,
 * average and top score, then converts its confidence to a whole percentage.
 */
#include "identity-probe/evaluation.h"

#include <cmath>
#include <limits>

#include "identity-probe/vm_type.h"

namespace korvo::hostsense {

VmVerdict evaluate_indicators(const std::vector<Indicator>& indicators) {
  const VmVerdict not_a_vm{false, NONE, 0.0};
  std::size_t n = 0;
  double sum = 0.0;
  double max = 0.0;
  const Indicator* best = nullptr;
  for (const Indicator& indicator : indicators) {
    if (!indicator.reliable) continue;
    ++n;
    sum += indicator.score;
    if (indicator.score >= max) {
      max = indicator.score;
      best = &indicator;
    }
    if (!best) best = &indicator;  // scores below 0.0 never pass the max
  }
  if (n == 0) return not_a_vm;
  const double avg = sum / static_cast<double>(n);
  // Reliable scores 1.0 and 1.5 give an average of 1.25, with the type of the 1.5 indicator.
  if (n >= 2 && avg >= 0.4) return {true, best->vm_type, avg};
  // One reliable indicator of 0.9 reaches here and gives confidence 0.9.
  if (max >= 0.8) return {true, best->vm_type, max};
  if (n < 3 || avg < 0.3) return not_a_vm;
  return {true, best->vm_type, avg * 0.8};
}

int32_t percentage_of(const VmVerdict& verdict) {
  // A confidence of -0.125 gives -12: truncation goes toward zero.
  const double percentage = std::trunc(verdict.confidence * 100.0);
  if (std::isnan(percentage)) return 0;
  if (percentage <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (percentage >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(percentage);
}

}  // namespace korvo::hostsense
