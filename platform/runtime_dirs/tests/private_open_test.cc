/*
 * Tests openPrivateFile with creation, reopening, and whatever is put at the path in place of a
 * private file. Each refused case is checked for its errno, and for creating opens it is also
 * checked that nothing was made through a symlink. Ownership by another user is tested only as
 * root.
 */
#include "platform/runtime_dirs/private_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>

#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

class RuntimeDirsPrivateFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dirs_.root() + "/" + name; }
  testing::IsolatedUserDirs dirs_;
};

TEST_F(RuntimeDirsPrivateFileTest, CreatesOwnerOnlyCloseOnExecFile) {
  // With the mask cleared, the 0600 mode must come from openPrivateFile itself and not from the
  // umask.
  const mode_t old_mask = ::umask(0);
  auto file = openPrivateFile(path("store"), O_RDWR | O_CREAT);
  ::umask(old_mask);
  ASSERT_TRUE(file) << file.error().message();
  struct stat st {};
  ASSERT_EQ(::fstat(file->get(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(::fcntl(file->get(), F_GETFD) & FD_CLOEXEC, 0);
  // The descriptor must come back in blocking mode.
  EXPECT_EQ(::fcntl(file->get(), F_GETFL) & O_NONBLOCK, 0);
  ASSERT_EQ(::write(file->get(), "ok", 2), 2);

  // A private file that already exists reopens read-only.
  auto again = openPrivateFile(path("store"), O_RDONLY);
  ASSERT_TRUE(again) << again.error().message();
}

TEST_F(RuntimeDirsPrivateFileTest, RefusesWhatIsPlantedInItsPlace) {
  const struct {
    const char* name;
    std::function<void(const std::string& at, const std::string& target)> plant;
    int flags;
    int expected_code;
  } cases[] = {
      {"symlink to a private file",
       [](const std::string& at, const std::string& target) {
         std::ofstream(target) << "x";
         ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
         ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
       },
       O_RDONLY, ELOOP},
      {"dangling symlink, opened to create",
       [](const std::string& at, const std::string& target) {
         ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
       },
       O_RDWR | O_CREAT, ELOOP},
      {"file readable by others",
       [](const std::string& at, const std::string&) {
         std::ofstream(at) << "x";
         ASSERT_EQ(::chmod(at.c_str(), 0644), 0);
       },
       O_RDONLY, EPERM},
      {"folder", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); },
       O_RDONLY, EISDIR},
      {"FIFO with no writer",
       [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, O_RDONLY,
       EINVAL},
  };
  for (const auto& c : cases) {
    // Each case's name is its file name, so the planted paths do not collide.
    const std::string at = path(c.name);
    const std::string target = at + "-target";
    ASSERT_NO_FATAL_FAILURE(c.plant(at, target));
    auto file = openPrivateFile(at, c.flags);
    ASSERT_FALSE(file) << c.name;
    EXPECT_EQ(file.error().code, c.expected_code) << c.name << ": " << file.error().message();
    struct stat st {};
    // Only creating opens could have made the target through the symlink, so only they check that
    // it is still absent.
    if ((c.flags & O_CREAT) != 0) {
      EXPECT_NE(::lstat(target.c_str(), &st), 0) << "created through the symlink";
    }
  }
}

TEST_F(RuntimeDirsPrivateFileTest, RefusesFileOfAnotherUser) {
  // Only root can hand a file to another owner.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  std::ofstream(path("theirs")) << "x";
  ASSERT_EQ(::chmod(path("theirs").c_str(), 0600), 0);
  ASSERT_EQ(::chown(path("theirs").c_str(), 65534, 65534), 0);
  auto file = openPrivateFile(path("theirs"), O_RDONLY);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().code, EPERM);
}

TEST_F(RuntimeDirsPrivateFileTest, MissingFileIsReportedWithItsErrno) {
  auto file = openPrivateFile(path("absent"), O_RDONLY);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().code, ENOENT);
  // The error keeps the path that was asked for.
  EXPECT_EQ(file.error().path, path("absent"));
}

}  // namespace
}  // namespace korvo::platform
