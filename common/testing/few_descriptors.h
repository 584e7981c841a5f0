// Test-only: this process left with exactly a few descriptors to open, as at
// its limit: the soft limit lowered near what is open and every slot below it
// but the few taken by copies of /dev/null, until release() or the end of the
// object, which give everything back. Other threads opening descriptors
// meanwhile take from the same few.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/testing/open_descriptors.h"

namespace korvo::testing {

class FewDescriptorsLeft {
 public:
  explicit FewDescriptorsLeft(int left) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, static_cast<rlim_t>(openDescriptorCount() + left + 64));
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
      taken_.push_back(fd);
    }
    for (int i = 0; i < left && !taken_.empty(); ++i) {
      ::close(taken_.back());
      taken_.pop_back();
    }
  }
  ~FewDescriptorsLeft() { release(); }
  FewDescriptorsLeft(const FewDescriptorsLeft&) = delete;
  FewDescriptorsLeft& operator=(const FewDescriptorsLeft&) = delete;

  void release() {
    for (const int fd : taken_) ::close(fd);
    taken_.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

}  // namespace korvo::testing
