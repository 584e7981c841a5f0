// Signal blocking for run-loop signal sources. An executable's main() calls
// blockSignals before it starts any thread, so that every thread inherits the
// mask and the signals reach the loop's signalfd instead of a handler.
#pragma once

#include <initializer_list>

namespace korvo::platform {

// Blocks `signals` in the calling thread; answers false when one is invalid.
bool blockSignals(std::initializer_list<int> signals);

}  // namespace korvo::platform
