// The default log folder: HOME joined as it stands, else the user database's home.
#include "rtclog-uploader/default_log_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::rtclog_uploader {
namespace {

// HOME is joined without any cleanup: a trailing slash doubles, a relative HOME stays relative and
// an empty one leaves a path from the root.
TEST(DefaultLogFolderTest, JoinsHomeAsItStands) {
  const struct {
    const char* home;
    const char* folder;
  } cases[] = {
      {"/Users/a", "/Users/a/Documents/Zelt_RTC_Log/"},
      {"/Users/a/", "/Users/a//Documents/Zelt_RTC_Log/"},
      {"relative", "relative/Documents/Zelt_RTC_Log/"},
      {"", "/Documents/Zelt_RTC_Log/"},
  };
  platform::testing::IsolatedUserDirs dirs;  // puts HOME back
  for (const auto& c : cases) {
    ::setenv("HOME", c.home, 1);
    // The streamed HOME names the failing case, the quotes showing an empty one.
    EXPECT_EQ(GetDefaultLogDirPath(), c.folder) << '"' << c.home << '"';
  }
}

TEST(DefaultLogFolderTest, WithoutHomeTakesTheUserDatabasesHome) {
  // The expected home comes from the user database for the effective user; without an entry the
  // test cannot run.
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  platform::testing::IsolatedUserDirs dirs;
  ::unsetenv("HOME");
  EXPECT_EQ(GetDefaultLogDirPath(), std::string(user->pw_dir) + "/Documents/Zelt_RTC_Log/");
}

}  // namespace
}  // namespace korvo::rtclog_uploader
