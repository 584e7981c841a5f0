// The default log folder: HOME joined as it stands, else the user database's home.
#include "rtclog-uploader/default_log_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace korvo::rtclog_uploader {
namespace {

// Sets or unsets HOME for one test, then puts it back.
class HomeVariable {
 public:
  explicit HomeVariable(const char* value) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    if (value != nullptr) {
      ::setenv("HOME", value, 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~HomeVariable() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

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
  for (const auto& c : cases) {
    HomeVariable home(c.home);
    EXPECT_EQ(GetDefaultLogDirPath(), c.folder) << '"' << c.home << '"';
  }
}

TEST(DefaultLogFolderTest, WithoutHomeTakesTheUserDatabasesHome) {
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  HomeVariable home(nullptr);
  EXPECT_EQ(GetDefaultLogDirPath(), std::string(user->pw_dir) + "/Documents/Zelt_RTC_Log/");
}

}  // namespace
}  // namespace korvo::rtclog_uploader
