#include "platform/system_log/system_log.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace korvo::platform {
namespace {

// The system log never ends its caller, but a standard error whose reader has gone raises
// SIGPIPE. The signal is held back on this thread for the write; one the write raised is
// taken back before the thread's mask is restored, so it is never delivered.
class HeldSigpipe {
 public:
  HeldSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // One that was waiting before the write belongs to someone else.
    pending_before_ = sigismember(&pending, SIGPIPE) == 1;
  }
  HeldSigpipe(const HeldSigpipe&) = delete;
  HeldSigpipe& operator=(const HeldSigpipe&) = delete;

  ~HeldSigpipe() {
    if (raised_ && !pending_before_) {
      const timespec now{};
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

  void noteBrokenPipe() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t saved_;
  bool pending_before_ = false;
  bool raised_ = false;
};

}  // namespace

void NSLog(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::string_view rest = line;
  HeldSigpipe held;
  // One write in practice; the loop only finishes what a signal or a full pipe cut short.
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written > 0) {
      rest.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd writable{STDERR_FILENO, POLLOUT, 0};
      ::poll(&writable, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      if (written < 0 && errno == EPIPE) held.noteBrokenPipe();
      return;  // nowhere left to report it
    }
  }
}

}  // namespace korvo::platform
