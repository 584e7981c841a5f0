// File URLs as the platform's path constructor makes them, and paths read back.
#include "platform/pasteboard/file_url.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

// Each case is checked both ways, so each URL must be the exact encoding and decode back to the
// same path. Unreserved and sub-delimiter characters stay literal; others become uppercase percent
// escapes of their bytes, including UTF-8 and control characters.
TEST(FileURL, EncodesWhatAPathMayNotHold) {
  const struct {
    const char* path;
    const char* url;
  } cases[] = {
      {"/tmp/a.txt", "file:///tmp/a.txt"},
      {"/tmp/a b.txt", "file:///tmp/a%20b.txt"},
      {"/tmp/#?%", "file:///tmp/%23%3F%25"},
      {"/tmp/\xC3\xBC.txt", "file:///tmp/%C3%BC.txt"},
      {"/tmp/[x]{y}|\"<>\\^`", "file:///tmp/%5Bx%5D%7By%7D%7C%22%3C%3E%5C%5E%60"},
      {"/tmp/-._~!$&'()*+,;=:@", "file:///tmp/-._~!$&'()*+,;=:@"},
      {"/tmp/tab\there\n", "file:///tmp/tab%09here%0A"},
      {"/", "file:///"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileURLFromPath(c.path), c.url) << c.path;
    EXPECT_EQ(pathFromFileURL(c.url), c.path) << c.url;
  }
}

// Moves the working directory into the isolated root so relative paths resolve there. An existing
// directory's URL gains a trailing slash, which pathFromFileURL drops again.
TEST(FileURL, ResolvesRelativePathsAndMarksFolders) {
  testing::IsolatedUserDirs dirs;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dirs.root());
  ASSERT_EQ(mkdir("sub dir", 0700), 0);

  EXPECT_EQ(fileURLFromPath("note.txt"), fileURLFromPath(dirs.root() + "/note.txt"));
  EXPECT_EQ(fileURLFromPath("sub dir"), "file://" + dirs.root() + "/sub%20dir/");
  EXPECT_EQ(fileURLFromPath(dirs.root() + "/sub dir/"), "file://" + dirs.root() + "/sub%20dir/");
  EXPECT_EQ(pathFromFileURL(fileURLFromPath("sub dir")), dirs.root() + "/sub dir");
  // Restores the directory so later tests in the process resolve relative paths as before.
  std::filesystem::current_path(saved);
}

// Only file URLs with an empty or localhost host decode. The query and fragment are dropped, and
// %ff gives the raw byte though it is not UTF-8. A cut-short or non-hex escape, an escaped NUL, a
// single slash or no path makes the URL unreadable.
TEST(FileURL, ReadsOnlyLocalFileURLs) {
  EXPECT_EQ(pathFromFileURL("file://localhost/tmp/x"), "/tmp/x");
  EXPECT_EQ(pathFromFileURL("file:///tmp/x?query#fragment"), "/tmp/x");
  EXPECT_EQ(pathFromFileURL("file:///tmp/%ff"), "/tmp/\xFF");
  for (const char* url : {"http://host/x", "file://host/x", "file:/tmp/x", "file://", "",
                          "file:///a%2", "file:///a%zz", "file:///a%00b"}) {
    EXPECT_EQ(pathFromFileURL(url), std::nullopt) << url;
  }
}

}  // namespace
}  // namespace korvo::platform
