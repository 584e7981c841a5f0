// Test-only: waiting until another thread of this process is blocked in one
// of some system calls, as /proc shows it, for tests that must act only once
// that thread waits (and cannot learn it from the code under test). Linux.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

namespace korvo::testing {

// The system call thread `tid` is blocked in, or -1 while it runs (or is gone).
inline long blockedSystemCall(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  file >> first;
  return !first.empty() && std::all_of(first.begin(), first.end(), ::isdigit) ? std::stol(first) : -1;
}

// Whether thread `tid` was seen blocked in one of `calls` within `limit`.
inline bool waitUntilBlockedIn(pid_t tid, std::initializer_list<long> calls,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::find(calls.begin(), calls.end(), blockedSystemCall(tid)) == calls.end()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace korvo::testing
