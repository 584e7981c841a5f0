// The general pasteboard: change counting, item order, all-or-nothing writes,
// writes whose clear another writer overtook, items read only under their own
// count, the count through damage, its private store, and writers in several
// processes losing nothing.
#include "platform/pasteboard/pasteboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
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

// The count is the store's, whatever became of its files and whatever count
// this process saw before: damaged items keep it, a damaged count file is
// recovered from the count the items were written under, a count lowered by
// hand or lost with the folder is taken as it is, and a count that cannot
// advance starts again. Each case starts from a note written under count 50.
TEST_F(PasteboardTest, TheCountIsTheStoresWhateverBecameOfItsFiles) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const auto overwrite = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
  };
  const auto symlinkElsewhere = [this](const std::string& path) {
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink((dirs_.root() + "/elsewhere").c_str(), path.c_str()), 0);
  };
  struct Case {
    std::string damage;
    std::function<void()> apply;
    std::int64_t count;        // read after the damage
    bool itemsRead;            // the note written under 50 still reads
    bool lastClearWrites;      // a write under this handle's clear at 50 is taken
    std::int64_t nextClears[2];
  };
  const std::string count = storePath() + ".count";
  for (const Case& c : std::vector<Case>{
           {"none", [] {}, 50, true, true, {51, 52}},
           {"items damaged", [&] { overwrite(storePath(), "not a pasteboard"); }, 50, false, true, {51, 52}},
           {"count damaged", [&] { overwrite(count, "not a count"); }, 50, true, true, {51, 52}},
           {"count removed", [&] { std::filesystem::remove(count); }, 50, true, true, {51, 52}},
           {"both damaged", [&] { overwrite(count, "x"); overwrite(storePath(), "y"); }, 0, false, false, {1, 2}},
           {"both symbolic links", [&] { symlinkElsewhere(count); symlinkElsewhere(storePath()); }, 0, false, false,
            {1, 2}},
           {"count lowered", [&] { overwrite(count, "2\n"); }, 2, false, false, {3, 4}},
           {"count negative", [&] { overwrite(count, "-3\n"); }, -3, false, false, {-2, -1}},
           {"folder deleted", [&] { std::filesystem::remove_all(dirs_.runtime() + "/korvo-pasteboard"); }, 0, false,
            false, {1, 2}},
           {"count at the largest", [&] { overwrite(count, std::to_string(kMax) + "\n"); }, kMax, false, false, {1, 2}},
           {"count one below it", [&] { overwrite(count, std::to_string(kMax - 1) + "\n"); }, kMax - 1, false, false,
            {kMax, 1}},
       }) {
    SCOPED_TRACE(c.damage);
    std::filesystem::remove_all(dirs_.runtime() + "/korvo-pasteboard");
    for (std::int64_t i = 1; i <= 50; ++i) ASSERT_EQ(board_.clearContents(), i);
    const PasteboardItem note = item({{"t", "under 50"}});
    ASSERT_TRUE(board_.writeItems({note}));
    c.apply();

    EXPECT_EQ(board_.changeCount(), c.count);
    EXPECT_EQ(board_.items(), c.itemsRead ? std::vector<PasteboardItem>{note} : std::vector<PasteboardItem>{});
    EXPECT_EQ(board_.writeItems({note}), c.lastClearWrites);
    for (const std::int64_t next : c.nextClears) {
      EXPECT_EQ(board_.clearContents(), next);
      EXPECT_TRUE(board_.writeItems({item({{"t", std::to_string(next)}})}));
      EXPECT_EQ(board_.stringForType("t"), std::to_string(next));
      EXPECT_EQ(board_.changeCount(), next);
    }
  }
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
