// The general pasteboard: change counting, item order, all-or-nothing writes,
// writes whose clear another writer overtook, items read only under their own
// count, its private store, and writers in several processes losing nothing.
#include "platform/pasteboard/pasteboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pasteboard/testing/pasteboard_testing.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

PasteboardItem item(std::initializer_list<std::pair<std::string_view, std::string_view>> reps) {
  PasteboardItem result;
  for (const auto& [type, data] : reps) result.set(type, data);
  return result;
}

class PasteboardTest : public ::testing::Test {
 protected:
  std::string storePath() const { return dirs_.runtime() + "/korvo-pasteboard/general"; }

  testing::IsolatedUserDirs dirs_;
  Pasteboard board_ = Pasteboard::general();
};

TEST_F(PasteboardTest, ClearingCountsAChangeAndWritingAppends) {
  EXPECT_EQ(board_.changeCount(), 0);
  EXPECT_EQ(board_.clearContents(), 1);
  ASSERT_TRUE(board_.writeItems({item({{"a", "1"}, {kPasteboardTypeString, "first"}})}));
  ASSERT_TRUE(board_.writeItems({item({{kPasteboardTypeString, "second"}})}));
  EXPECT_EQ(board_.changeCount(), 1);
  EXPECT_EQ(board_.stringForType(kPasteboardTypeString), "first");
  EXPECT_EQ(board_.stringForType("a"), "1");
  EXPECT_EQ(board_.stringForType("b"), std::nullopt);

  EXPECT_EQ(board_.clearContents(), 2);
  EXPECT_EQ(board_.stringForType(kPasteboardTypeString), std::nullopt);
}

TEST_F(PasteboardTest, StringsAreReadFromTheFirstItemAsUtf8) {
  ASSERT_TRUE(board_.clearContents());
  ASSERT_TRUE(board_.writeItems({item({{"x", "one"}}), item({{"y", "two"}})}));
  EXPECT_EQ(board_.stringForType("y"), std::nullopt);

  for (const auto& [bytes, valid] : std::vector<std::pair<std::string, bool>>{
           {"plain", true}, {"\xC3\xBC\xF0\x9F\x98\x80", true}, {std::string("a\0b", 3), true},
           {"\xFF", false}, {"\xC3", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false}}) {
    ASSERT_TRUE(board_.clearContents());
    ASSERT_TRUE(board_.writeItems({item({{"t", bytes}})}));
    EXPECT_EQ(board_.stringForType("t").has_value(), valid) << bytes;
  }
}

TEST_F(PasteboardTest, FileURLsComeInItemOrder) {
  ASSERT_TRUE(board_.clearContents());
  ASSERT_TRUE(board_.writeItems({
      item({{kPasteboardTypeFileURL, "file:///a"}, {"note", "n"}}),
      item({{kPasteboardTypeString, "no url"}}),
      item({{kPasteboardTypeFileURL, "file:///b"}}),
  }));
  EXPECT_EQ(board_.fileURLs(), (std::vector<std::string>{"file:///a", "file:///b"}));
}

TEST_F(PasteboardTest, RefusedWriteChangesNothing) {
  ASSERT_TRUE(board_.clearContents());
  ASSERT_TRUE(board_.writeItems({item({{"t", "kept"}})}));
  testing::setPasteboardWritesFail(true);
  EXPECT_FALSE(board_.writeItems({item({{"t", "lost"}})}));
  EXPECT_EQ(board_.clearContents(), 2);
  testing::setPasteboardWritesFail(false);
  EXPECT_TRUE(board_.writeItems({item({{"t", "after"}})}));
  EXPECT_EQ(board_.stringForType("t"), "after");
}

TEST_F(PasteboardTest, StoreIsPrivateAndOnlyWritingCreatesIt) {
  EXPECT_EQ(board_.changeCount(), 0);
  EXPECT_TRUE(board_.items().empty());
  EXPECT_FALSE(std::filesystem::exists(dirs_.runtime())) << "a read created the runtime folder";

  ASSERT_TRUE(board_.clearContents());
  for (const auto& [path, mode] : {std::pair{dirs_.runtime() + "/korvo-pasteboard", 0700u},
                                   std::pair{storePath(), 0600u},
                                   std::pair{storePath() + ".count", 0600u}}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, mode) << path;
  }
}

// Two writers, each clearing then writing: the one whose clear was overtaken
// must not add its items to the other's.
TEST_F(PasteboardTest, AWriteAfterAnotherWritersClearFails) {
  Pasteboard other = Pasteboard::general();
  ASSERT_TRUE(board_.clearContents());
  ASSERT_TRUE(other.clearContents());
  EXPECT_FALSE(board_.writeItems({item({{"t", "late"}})}));
  ASSERT_TRUE(other.writeItems({item({{"t", "other's"}})}));
  EXPECT_FALSE(board_.writeItems({item({{"t", "late"}})}));
  EXPECT_EQ(board_.items(), std::vector<PasteboardItem>{item({{"t", "other's"}})});

  ASSERT_TRUE(board_.clearContents());
  EXPECT_TRUE(board_.writeItems({item({{"t", "again"}})}));
  EXPECT_FALSE(other.writeItems({item({{"t", "late"}})}));
  EXPECT_EQ(board_.items(), std::vector<PasteboardItem>{item({{"t", "again"}})});
}

// A clearing writer replaces the count before the items: in between, the
// items on file are those of the count before, and a read must not take them
// for the new count's.
TEST_F(PasteboardTest, ItemsOfAnEarlierCountReadAsNone) {
  ASSERT_EQ(board_.clearContents(), 1);
  ASSERT_TRUE(board_.writeItems({item({{"t", "first"}})}));
  std::ofstream(storePath() + ".count", std::ios::trunc) << "2\n";
  EXPECT_EQ(board_.changeCount(), 2);
  EXPECT_TRUE(board_.items().empty());
}

// A token handed out must never come back, or its holder would take a new
// clipboard for the one it wrote.
TEST_F(PasteboardTest, TheChangeCountNeverGoesBack) {
  // Counted by another process, so that only the files know the count here.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(board_.clearContents() == 1 && board_.clearContents() == 2 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::ofstream(storePath(), std::ios::trunc) << "not a pasteboard";
  EXPECT_TRUE(board_.items().empty());
  EXPECT_EQ(board_.changeCount(), 2) << "damaged items took the count with them";
  EXPECT_EQ(board_.clearContents(), 3);

  std::ofstream(storePath() + ".count", std::ios::trunc) << "not a count";
  EXPECT_EQ(board_.changeCount(), 3);
  ASSERT_TRUE(board_.writeItems({item({{"t", "kept"}})}));
  EXPECT_EQ(board_.stringForType("t"), "kept") << "a write left items under a count not on file";
  EXPECT_EQ(board_.clearContents(), 4);

  // Files reached through a symbolic link are refused, not followed.
  for (const std::string& path : {storePath(), storePath() + ".count"}) {
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink((dirs_.root() + "/elsewhere").c_str(), path.c_str()), 0);
  }
  EXPECT_TRUE(board_.items().empty());
  EXPECT_EQ(board_.changeCount(), 4);
}

TEST_F(PasteboardTest, WritersInSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kWrites = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        ok &= board_.writeItems({item({{kPasteboardTypeFileURL, "file:///" + std::to_string(i)}})});
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(board_.fileURLs().size(), std::size_t{kProcesses * kWrites});
}

}  // namespace
}  // namespace korvo::platform
