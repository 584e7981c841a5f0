/*
 * Tests reading, atomically replacing and locking a private file in a temporary folder. Each test
 * starts from a file holding "old" written by SetUp. The tests cover a missing file that reads as
 * nothing, a large read, leftover temporary files, a write cut short by a file size limit, and
 * exclusive locks taken with and without a bound on the wait.
 */
#include "platform/runtime_dirs/private_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

class RuntimeDirsReplacedFileTest : public ::testing::Test {
 protected:
  // replacePrivateFile returns an optional error, so a false result means the write succeeded.
  void SetUp() override { ASSERT_FALSE(replacePrivateFile(path_, "old", Durability::kSessionOnly)); }

  std::string contents() const {
    auto text = readPrivateFile(path_);
    EXPECT_TRUE(text) << text.error().message();
    // A missing file (an empty inner optional) and a failed read both show as "<missing>", so
    // neither can equal real contents.
    return text && *text ? **text : "<missing>";
  }
  bool exists(const std::string& at) const { return ::access(at.c_str(), F_OK) == 0; }

  testing::IsolatedUserDirs dirs_;
  const std::string path_ = dirs_.root() + "/store";
  // The name replacePrivateFile writes to before the rename;
  // FailedWriteLeavesOldFileAndNoTemporary checks that a failure reports this path.
  const std::string temporary_ = path_ + ".tmp";
};

TEST_F(RuntimeDirsReplacedFileTest, MissingFileReadsAsNothingAndLargeFileReadsWhole) {
  auto missing = readPrivateFile(dirs_.root() + "/absent");
  ASSERT_TRUE(missing) << missing.error().message();
  EXPECT_FALSE(*missing);

  const std::string large(100000, 'x');  // several read chunks
  ASSERT_FALSE(replacePrivateFile(path_, large, Durability::kSynced));
  EXPECT_EQ(contents(), large);
}

TEST_F(RuntimeDirsReplacedFileTest, LeftoverTemporaryFileIsReplaced) {
  for (const Durability durability : {Durability::kSessionOnly, Durability::kSynced}) {
    // Left by a writer that died, with a mode openPrivateFile would refuse.
    std::ofstream(temporary_) << "stale";
    // Mode 0644 is the planted defect that openPrivateFile would refuse.
    ASSERT_EQ(::chmod(temporary_.c_str(), 0644), 0);
    // The lock is held while replacing, so the replace must work under a caller's lock; it is
    // dropped at the end of each pass.
    auto lock = lockPrivateFile(path_);
    ASSERT_TRUE(lock) << lock.error().message();

    const auto failed = replacePrivateFile(path_, "new", durability);
    ASSERT_FALSE(failed) << failed->message();
    EXPECT_EQ(contents(), "new");
    EXPECT_FALSE(exists(temporary_));
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

TEST_F(RuntimeDirsReplacedFileTest, FailedWriteLeavesOldFileAndNoTemporary) {
  // A file size limit makes the write fail after a partial write, as a full disk would.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  // Four bytes: the 21-byte text gets its first four bytes written before the write fails.
  limit.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const auto failed = replacePrivateFile(path_, "longer than the limit", Durability::kSynced);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, EFBIG) << failed->message();
  // The error names the temporary file, because that is where the write failed; the old file is
  // never touched.
  EXPECT_EQ(failed->path, temporary_);
  EXPECT_EQ(contents(), "old");
  EXPECT_FALSE(exists(temporary_));
}

TEST_F(RuntimeDirsReplacedFileTest, LockIsExclusiveUntilReleased) {
  auto lock = lockPrivateFile(path_);
  ASSERT_TRUE(lock) << lock.error().message();
  // A second open of the ".lock" file is a separate open file description, so its flock competes
  // with the held lock.
  const UniqueFd other(::open((path_ + ".lock").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_GE(other.get(), 0);
  // LOCK_NB makes the refusal immediate, reported as EWOULDBLOCK.
  EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  lock->reset();
  EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

// Locks are per open file, so a second lock in this process waits as another
// process's would.
TEST_F(RuntimeDirsReplacedFileTest, BoundedLockGivesUpOnAHolderAndTakesTheLockItLetsGo) {
  using std::chrono::milliseconds;
  auto held = lockPrivateFile(path_);
  ASSERT_TRUE(held) << held.error().message();
  // A zero wait and a 50 ms wait both give up with ETIMEDOUT while the lock is held.
  for (const milliseconds wait : {milliseconds(0), milliseconds(50)}) {
    const auto refused = lockPrivateFileWithin(path_, wait);
    ASSERT_FALSE(refused) << wait.count() << " ms";
    EXPECT_EQ(refused.error().code, ETIMEDOUT);
  }

  // The holder lets go after 20 ms, well inside the 10 s bound, so the bounded lock must take it
  // rather than time out.
  std::thread letGo([&held] {
    std::this_thread::sleep_for(milliseconds(20));
    held->reset();
  });
  auto taken = lockPrivateFileWithin(path_, std::chrono::seconds(10));
  letGo.join();
  ASSERT_TRUE(taken) << taken.error().message();
  // A zero wait while `taken` is held must fail; success would mean two holders at once.
  EXPECT_FALSE(lockPrivateFileWithin(path_, milliseconds(0))) << "two held the lock at once";
  taken->reset();
  EXPECT_TRUE(lockPrivateFileWithin(path_, milliseconds(0)));
}

}  // namespace
}  // namespace korvo::platform
