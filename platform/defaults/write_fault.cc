#include "platform/defaults/write_fault.h"

#include <atomic>

#include "platform/defaults/testing/defaults_testing.h"

namespace korvo::platform {
namespace {

std::atomic<int> injected_write_fault{0};

}  // namespace

int takeInjectedWriteFault() { return injected_write_fault.exchange(0); }

void testing::failNextDefaultsWrite(int code) { injected_write_fault.store(code); }

}  // namespace korvo::platform
