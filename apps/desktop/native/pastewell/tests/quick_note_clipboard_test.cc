// The quick note's item layout, its token, and the JSON read back, also while
// other writers change the pasteboard, against the pasteboard stand-in in a
// private runtime folder.
#include "apps/desktop/native/pastewell/quick_note_clipboard.h"

#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/forked_process.h"

#include "platform/pasteboard/file_url.h"
#include "platform/pasteboard/testing/pasteboard_testing.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::pastewell {
namespace {

using platform::kPasteboardTypeFileURL;
using platform::kPasteboardTypeString;
using Representations = std::vector<std::pair<std::string, std::string>>;

TEST(QuickNoteItems, TextModeIsOneItemAndIgnoresPaths) {
  const auto items = quickNoteItems({"{\"id\":1}", "", {"/tmp/a.txt"}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].representations,
            (Representations{{std::string(kQuickNoteType), "{\"id\":1}"},
                             {std::string(kPasteboardTypeString), ""}}));
}

TEST(QuickNoteItems, FileModeIsOneItemPerPathWithThePayloadOnTheFirst) {
  const auto items = quickNoteItems({"p", std::nullopt, {"/tmp/a.txt", "/tmp/b c.txt"}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].representations,
            (Representations{{std::string(kPasteboardTypeFileURL), "file:///tmp/a.txt"},
                             {std::string(kQuickNoteType), "p"}}));
  EXPECT_EQ(items[1].representations,
            (Representations{{std::string(kPasteboardTypeFileURL), "file:///tmp/b%20c.txt"}}));
}

TEST(QuickNoteToken, IsThePlainDecimalCount) {
  EXPECT_EQ(changeCountToken(0), "0");
  EXPECT_EQ(changeCountToken(42), "42");
  EXPECT_EQ(changeCountToken(-3), "-3");
  EXPECT_EQ(changeCountToken(LLONG_MIN), "-9223372036854775808");
}

class QuickNoteClipboardTest : public ::testing::Test {
 protected:
  platform::testing::IsolatedUserDirs dirs_;
  platform::Pasteboard board_ = platform::Pasteboard::general();
};

TEST_F(QuickNoteClipboardTest, ReadsBackAnyTextAsJson) {
  const std::string payload = "quote\" backslash\\ slash/ \x01\x1F tab\t emoji \xF0\x9F\x98\x80";
  const std::string path = "/tmp/\xC3\xBC \"#?%.txt";
  const auto token = writeQuickNote(board_, {payload, std::nullopt, {path, "/"}});
  ASSERT_TRUE(std::holds_alternative<std::string>(token));
  EXPECT_EQ(std::get<std::string>(token), changeCountToken(board_.changeCount()));

  const auto read = readQuickNote(board_);
  ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(read));
  const auto& json = std::get<std::optional<std::string>>(read);
  ASSERT_TRUE(json);
  rapidjson::Document document;
  document.Parse(json->c_str(), json->size());
  ASSERT_FALSE(document.HasParseError()) << *json;
  EXPECT_EQ(document["payload"].GetString(), payload);
  ASSERT_EQ(document["filePaths"].Size(), 2u);
  EXPECT_EQ(document["filePaths"][0].GetString(), path);
  EXPECT_STREQ(document["filePaths"][1].GetString(), "/");
  EXPECT_EQ(json->find('\n'), std::string::npos);
}

TEST_F(QuickNoteClipboardTest, APathThatIsNotTextCannotBeRead) {
  platform::PasteboardItem item;
  item.set(kPasteboardTypeFileURL, "file:///tmp/%FF");
  item.set(kQuickNoteType, "payload");
  ASSERT_TRUE(board_.clearContents());
  ASSERT_TRUE(board_.writeItems({item}));
  const auto read = readQuickNote(board_);
  ASSERT_TRUE(std::holds_alternative<ClipboardError>(read));
  EXPECT_EQ(std::get<ClipboardError>(read), ClipboardError::kReadFailed);
}

// A note whose payload and both paths carry its number, so that a read pairing
// one note's payload with another's files shows.
QuickNote numberedNote(const std::string& number) {
  return {"note " + number, std::nullopt, {"/notes/" + number + "/a", "/notes/" + number + "/b"}};
}

// The number of the note a read answers whole, "none" when it answers nothing,
// "mixed" for anything else.
std::string readNoteNumber(const platform::Pasteboard& board) {
  const auto read = readQuickNote(board);
  const auto* json = std::get_if<std::optional<std::string>>(&read);
  if (!json) return "mixed";
  if (!*json) return "none";
  rapidjson::Document document;
  document.Parse((*json)->c_str(), (*json)->size());
  const std::string payload = document["payload"].GetString();
  std::vector<std::string> paths;
  for (const auto& path : document["filePaths"].GetArray()) paths.emplace_back(path.GetString());
  const std::string number = payload.substr(payload.find(' ') + 1);
  return numberedNote(number).filePaths == paths ? number : "mixed";
}

// What another process using the clipboard as the app does answers:
// "write <number>" writes that note and answers its token or "failed"; "read"
// answers the token, then the note a read finds. Each answer ends with the
// milliseconds it took.
std::string serveClipboard(const std::string& request) {
  const auto start = std::chrono::steady_clock::now();
  std::istringstream fields(request);
  std::string verb, number;
  fields >> verb >> number;
  platform::Pasteboard board = platform::Pasteboard::general();
  std::string answer;
  if (verb == "write") {
    const auto written = writeQuickNote(board, numberedNote(number));
    const auto* token = std::get_if<std::string>(&written);
    answer = token ? *token : "failed";
  } else {
    answer = changeCountToken(board.changeCount()) + " " + readNoteNumber(board);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return answer + " " + std::to_string(took.count());
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> all;
  for (std::string word; in >> word;) all.push_back(word);
  return all;
}

// Another writer's notes land between the reads of one readQuickNote; the
// hook writes them directly, since it must not read.
TEST_F(QuickNoteClipboardTest, AReadAnswersOneWholeNoteOrNothing) {
  struct Case {
    int changes;  // notes written by the other writer, one after each read
    std::string answer;
  };
  for (const auto& [changes, answer] : std::vector<Case>{
           {0, "0"},
           {1, "1"},
           // A pasteboard that never holds still is given up on.
           {100, "none"},
       }) {
    ASSERT_TRUE(std::holds_alternative<std::string>(writeQuickNote(board_, numberedNote("0"))));
    int written = 0;
    platform::testing::setPasteboardReadHook([&written, changes] {
      if (written == changes) return;
      platform::Pasteboard other = platform::Pasteboard::general();
      ASSERT_TRUE(other.clearContents());
      ASSERT_TRUE(other.writeItems(quickNoteItems(numberedNote(std::to_string(++written)))));
    });
    EXPECT_EQ(readNoteNumber(board_), answer) << changes << " changes";
    platform::testing::setPasteboardReadHook(nullptr);
  }
}

// Two processes writing notes as fast as they can and this one reading: each
// read answers one whole note or nothing; a write whose clear the other
// writer overtook fails, and is counted.
TEST_F(QuickNoteClipboardTest, ReadsBesideTwoWritingProcessesAreNeverMixed) {
  constexpr int kWriters = 2;
  constexpr int kNotes = 250;
  std::vector<std::pair<pid_t, int>> writers;  // process, pipe reporting its failed writes
  for (int w = 0; w < kWriters; ++w) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::Pasteboard board = platform::Pasteboard::general();
      int failed = 0;
      for (int i = 0; i < kNotes; ++i) {
        const std::string number = std::to_string(w) + "-" + std::to_string(i);
        failed += std::holds_alternative<ClipboardError>(writeQuickNote(board, numberedNote(number)));
      }
      _exit(write(report[1], &failed, sizeof failed) == sizeof failed ? 0 : 1);
    }
    close(report[1]);
    writers.emplace_back(child, report[0]);
  }

  int reads = 0, mixed = 0, empty = 0, failedWrites = 0;
  for (auto running = writers; !running.empty();) {
    const std::string read = readNoteNumber(board_);
    ++reads;
    mixed += read == "mixed";
    empty += read == "none";
    std::erase_if(running, [](const auto& writer) {
      int status = 0;
      if (waitpid(writer.first, &status, WNOHANG) != writer.first) return false;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      return true;
    });
  }
  for (const auto& [child, report] : writers) {
    int failed = 0;
    EXPECT_EQ(read(report, &failed, sizeof failed), static_cast<ssize_t>(sizeof failed));
    failedWrites += failed;
    close(report);
  }
  std::printf("reads %d, mixed %d, empty %d, failed writes %d of %d\n", reads, mixed, empty,
              failedWrites, kWriters * kNotes);
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(reads - empty, 0) << "no read answered a note";
}

// Three processes writing notes as fast as they can. A successful write's
// token is its own: no other write answers it, and read back while the count
// still holds at it, the clipboard holds this writer's note.
TEST_F(QuickNoteClipboardTest, EveryWriteAnswersATokenOfItsOwnNoteAcrossProcesses) {
  constexpr int kWriters = 3;
  constexpr int kNotes = 1000;
  std::vector<std::unique_ptr<korvo::testing::ForkedProcess>> writers;
  for (int w = 0; w < kWriters; ++w) {
    // Answers the writes that failed, those whose token named another note,
    // then every token.
    writers.push_back(std::make_unique<korvo::testing::ForkedProcess>([w](const std::string&) {
      platform::Pasteboard board = platform::Pasteboard::general();
      int failed = 0, foreign = 0;
      std::string tokens;
      for (int i = 0; i < kNotes; ++i) {
        const std::string number = std::to_string(w) + "-" + std::to_string(i);
        const auto written = writeQuickNote(board, numberedNote(number));
        const auto* token = std::get_if<std::string>(&written);
        if (!token) {
          ++failed;
          continue;
        }
        tokens += " " + *token;
        const std::int64_t before = board.changeCount();
        const std::string read = readNoteNumber(board);
        if (changeCountToken(before) == *token && board.changeCount() == before && read != number) ++foreign;
      }
      return std::to_string(failed) + " " + std::to_string(foreign) + tokens;
    }));
    ASSERT_TRUE(writers.back()->send("write"));
  }

  int failed = 0, foreign = 0, succeeded = 0;
  std::set<std::string> tokens;
  for (auto& writer : writers) {
    const auto answer = writer->answer(std::chrono::minutes(2));
    ASSERT_TRUE(answer) << "a writer did not finish within two minutes";
    const std::vector<std::string> fields = words(*answer);
    ASSERT_GE(fields.size(), 2u) << *answer;
    failed += std::stoi(fields[0]);
    foreign += std::stoi(fields[1]);
    succeeded += static_cast<int>(fields.size() - 2);
    tokens.insert(fields.begin() + 2, fields.end());
  }
  const int duplicates = succeeded - static_cast<int>(tokens.size());
  std::printf("%d writes: %d succeeded, %d failed; %d tokens named another note, %d duplicate tokens\n",
              kWriters * kNotes, succeeded, failed, foreign, duplicates);
  EXPECT_EQ(foreign, 0);
  EXPECT_EQ(duplicates, 0);
  EXPECT_GT(succeeded, 0);
}

// This process has seen a high count; then the count is lowered by hand, or the
// store's folder is deleted, and another process, which never saw the high
// count, goes on writing. The token and the reads follow the store: the token
// is the other writer's, and a read while the other writes between its reads
// answers one whole note.
TEST_F(QuickNoteClipboardTest, TokensAndReadsFollowTheStoreAfterItsCountWentBack) {
  struct Case {
    std::string damage;
    std::function<void()> apply;
    std::int64_t otherToken;  // of the other process's first write after it
  };
  const std::string folder = dirs_.runtime() + "/korvo-pasteboard";
  for (const Case& c : std::vector<Case>{
           {"count lowered", [&] { std::ofstream(folder + "/general.count", std::ios::trunc) << "2\n"; }, 3},
           {"folder deleted", [&] { std::filesystem::remove_all(folder); }, 1},
       }) {
    SCOPED_TRACE(c.damage);
    std::filesystem::remove_all(folder);
    korvo::testing::ForkedProcess other(serveClipboard);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(board_.clearContents());
    ASSERT_TRUE(std::holds_alternative<std::string>(writeQuickNote(board_, numberedNote("mine"))));
    ASSERT_EQ(board_.changeCount(), 51);
    c.apply();

    const auto written = other.ask("write 1");
    ASSERT_TRUE(written);
    EXPECT_EQ(words(*written)[0], std::to_string(c.otherToken));
    EXPECT_EQ(changeCountToken(board_.changeCount()), std::to_string(c.otherToken));

    // The other process writes after each of the first two reads, the second
    // time between the payload and the files.
    int notes = 1;
    platform::testing::setPasteboardReadHook([&] {
      if (notes < 3) {
        ASSERT_TRUE(other.ask("write " + std::to_string(++notes)));
      }
    });
    EXPECT_EQ(readNoteNumber(board_), "3");
    platform::testing::setPasteboardReadHook(nullptr);
  }
}

}  // namespace
}  // namespace korvo::pastewell
