#include "platform/pasteboard/pasteboard_state.h"

#include <atomic>

namespace korvo::platform::pasteboard_state {
namespace {

std::atomic<bool> refusingWrites{false};

}  // namespace

void setWritesRefused(bool refused) { refusingWrites = refused; }

bool writesRefused() { return refusingWrites; }

}  // namespace korvo::platform::pasteboard_state
