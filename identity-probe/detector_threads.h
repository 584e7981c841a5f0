// Runs the five detectors side by side, one thread each, and collects their
// indicators in the order the detectors finished. Called by the main routine;
// blocks without a time limit until every detector has ended.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "identity-probe/detectors.h"

namespace korvo::hostsense {

// Starts `work` on a thread of its own that is never joined; false when no
// thread could be started.
using ThreadStarter = std::function<bool(std::function<void()> work)>;
bool start_detached_thread(std::function<void()> work);

// The indicators in arrival order, or nothing when a thread could not be
// started. `probe` must outlive the detectors, which end before this returns.
std::optional<std::vector<Indicator>> collect_indicators(
    const Probe& probe, std::span<const Detector> detectors = DETECTORS,
    const ThreadStarter& start_thread = start_detached_thread);

}  // namespace korvo::hostsense
