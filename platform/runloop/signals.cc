/*
 * Adds the listed signals to the calling thread's blocked mask, all at once.
 */
#include "platform/runloop/signals.h"

#include <pthread.h>

#include <csignal>

namespace korvo::platform {

bool blockSignals(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : signals) {
    // An invalid signal returns before the mask changes.
    if (sigaddset(&set, signo) != 0) return false;
  }
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

}  // namespace korvo::platform
