/*
 * Wraps a POSIX rwlock so that it fits std::lock_guard and std::shared_lock, and turns a refused
 * lock into std::system_error. The constructor asks for writer preference on glibc before init,
 * and the attribute object lives only through init.
 */
#include "media-bridge/writer_preferring_mutex.h"

#include <system_error>

namespace tavro::electron {
namespace {

// pthread calls return the error number itself rather than setting errno, so the result maps
// straight to the exception.
void check(int error) {
  if (error != 0) throw std::system_error(error, std::generic_category());
}

}  // namespace

WriterPreferringMutex::WriterPreferringMutex() {
  pthread_rwlockattr_t attributes;
  check(pthread_rwlockattr_init(&attributes));
#ifdef __GLIBC__
  // Elsewhere (the BSDs, macOS) writers already go first.
  pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
#endif
  // The result is kept so that the attributes are destroyed even when init fails, before check
  // throws.
  const int error = pthread_rwlock_init(&rwlock_, &attributes);
  pthread_rwlockattr_destroy(&attributes);
  check(error);
}

WriterPreferringMutex::~WriterPreferringMutex() { pthread_rwlock_destroy(&rwlock_); }

void WriterPreferringMutex::lock() { check(pthread_rwlock_wrlock(&rwlock_)); }

void WriterPreferringMutex::lock_shared() { check(pthread_rwlock_rdlock(&rwlock_)); }

// The unlock result is not checked, so neither unlock ever throws.
void WriterPreferringMutex::unlock() { pthread_rwlock_unlock(&rwlock_); }

void WriterPreferringMutex::unlock_shared() { pthread_rwlock_unlock(&rwlock_); }

}  // namespace tavro::electron
