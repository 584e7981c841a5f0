// Test-only: the calling thread, and every thread and process it starts from
// then on (programs they execute included), cannot have what a kernel filter
// refuses: new threads, as at the system's thread limit (pthread_create and
// so std::thread fail with EAGAIN), or the system calls named, which fail
// with their errno without being made, as when the system has none of what
// they make. Forking and spawning still work. Nothing takes a refusal back:
// install one in a thread or process made for the test (a thread that starts
// the program under test, a forked child, a child node).
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <thread>
#include <vector>

namespace korvo::testing {

struct RefusedCall {
  long number;  // __NR_…
  int error;    // the errno it fails with
};

class Refusal {
 public:
  Refusal(bool threads, std::initializer_list<RefusedCall> calls) {
#if defined(__x86_64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "Refusal knows the system calls of x86-64 and AArch64 only"
#endif
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const RefusedCall& call : calls) refuse(call.number, call.error);
    if (threads) {
      // clone3 keeps its flags in memory, out of the filter's sight: refused
      // as unknown, it makes the C library fall back to clone, whose flags it
      // sees. Only a clone that joins the caller's thread group is refused.
      refuse(__NR_clone3, ENOSYS);
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3));
      // The flags' low half (little-endian), where CLONE_THREAD lies.
      add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
      add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
      add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN));
    }
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }

  // Takes effect on the calling thread; false when the filter could not be
  // installed, nothing changed then. Makes system calls only, so a forked
  // child may call it before it executes a program.
  bool install() const {
    const sock_fprog program{static_cast<unsigned short>(filter_.size()), const_cast<sock_filter*>(filter_.data())};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
  }

 private:
  void add(sock_filter instruction) { filter_.push_back(instruction); }
  void refuse(long number, int error) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
  }

  std::vector<sock_filter> filter_;
};

// No new thread for the calling thread and what it starts from now on.
inline bool refuseNewThreads() { return Refusal(true, {}).install(); }

// Runs `start` on a thread of its own that has `refusal`, so that what it
// starts (a program it spawns) inherits the refusal and the caller keeps
// none of it. Answers what `start` answered, or nothing when the refusal
// could not be installed.
template <typename Start>
auto startedUnder(const Refusal& refusal, Start&& start) -> std::optional<decltype(start())> {
  std::optional<decltype(start())> started;
  std::thread([&] {
    if (refusal.install()) started.emplace(start());
  }).join();
  return started;
}

}  // namespace korvo::testing
