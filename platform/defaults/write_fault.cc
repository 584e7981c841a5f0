#include "platform/defaults/write_fault.h"

#include <atomic>

namespace korvo::platform {
namespace {

std::atomic<int> injected_write_fault{0};

}  // namespace

void injectWriteFault(int code) { injected_write_fault.store(code); }

int takeInjectedWriteFault() { return injected_write_fault.exchange(0); }

}  // namespace korvo::platform
