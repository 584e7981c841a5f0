// A reader-writer lock under which a waiting writer goes before the readers
// that come after it: the writer waits only for the shared holds already
// under way, however long new ones keep coming. glibc's default rwlock, and so
// std::shared_mutex, lets readers in while any hold overlaps the next, which
// can keep a writer out for as long as readers keep arriving. Meets the
// SharedMutex requirements (std::lock_guard, std::shared_lock); any thread.
#pragma once

#include <pthread.h>

namespace tavro::electron {

class WriterPreferringMutex {
 public:
  WriterPreferringMutex();
  ~WriterPreferringMutex();
  WriterPreferringMutex(const WriterPreferringMutex&) = delete;
  WriterPreferringMutex& operator=(const WriterPreferringMutex&) = delete;

  // Throw std::system_error when the lock refuses (a thread taking it alone
  // twice), as std::shared_mutex does.
  void lock();
  void lock_shared();
  void unlock();
  void unlock_shared();

 private:
  pthread_rwlock_t rwlock_;
};

}  // namespace tavro::electron
