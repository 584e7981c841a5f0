// The quick note's item layout, its token, and the JSON read back, also while
// other writers change the pasteboard or stall in it, against the pasteboard
// stand-in in a private runtime folder.
#include "apps/desktop/native/pastewell/quick_note_clipboard.h"

#include <poll.h>
#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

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
// one note's payload with another's files shows; `padding` lengthens its second
// path to make a large note.
QuickNote numberedNote(const std::string& number, std::size_t padding = 0) {
  return {"note " + number, std::nullopt,
          {"/notes/" + number + "/a", "/notes/" + number + "/b" + std::string(padding, 'p')}};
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
  const std::vector<std::string> expected = numberedNote(number).filePaths;
  const bool whole = paths.size() == 2 && paths[0] == expected[0] && paths[1].starts_with(expected[1]);
  return whole ? number : "mixed";
}

// What another process using the clipboard as the app does answers:
// "write <number> [<padding>]" writes that note and answers its token or
// "failed"; "read" answers the token, then the note a read finds. Each answer
// ends with the milliseconds it took.
std::string serveClipboard(const std::string& request) {
  const auto start = std::chrono::steady_clock::now();
  std::istringstream fields(request);
  std::string verb, number;
  std::size_t padding = 0;
  fields >> verb >> number >> padding;
  platform::Pasteboard board = platform::Pasteboard::general();
  std::string answer;
  if (verb == "write") {
    const auto written = writeQuickNote(board, numberedNote(number, padding));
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

// A writer in another process stalls in the middle of a note while it holds
// the store. Other processes' writes wait for it a bounded time, then
// fail as a refused write does; reads answer at once what the store holds: the
// stalled change's count, and no note. Resumed, the writer finishes its note;
// killed, it leaves the store to the others. A writer that is only slow is
// waited for.
TEST_F(QuickNoteClipboardTest, AWriterStalledInTheStoreKeepsOthersWaitingOnlyForABoundedTime) {
  enum class Stall { kStopped, kSlow };
  enum class Then { kResumed, kKilled, kNothing };
  struct Case {
    std::string name;
    Stall stall;
    Then then;
    std::size_t padding;  // of the stalled writer's note
  };
  constexpr int kOthers = 2;  // writers, and as many readers
  for (const auto& [name, stall, then, padding] : std::vector<Case>{
           {"stopped, then resumed", Stall::kStopped, Then::kResumed, 4 << 20},
           {"stopped, then killed", Stall::kStopped, Then::kKilled, 4 << 20},
           // Only the stall is slow, so that the others' waits stay far below the bound.
           {"slow", Stall::kSlow, Then::kNothing, 0},
       }) {
    SCOPED_TRACE(name);
    const auto first = writeQuickNote(board_, numberedNote("0"));
    ASSERT_TRUE(std::holds_alternative<std::string>(first));
    const std::int64_t before = std::stoll(std::get<std::string>(first));
    const std::string stalledToken = std::to_string(before + 1);

    int holding[2];
    ASSERT_EQ(pipe(holding), 0);
    korvo::testing::ForkedProcess stalled([&](const std::string& request) {
      // The second change of the write is its items, after its clear.
      int changes = 0;
      platform::testing::setPasteboardWriteHook([&] {
        if (++changes != 2) return;
        const char held = 1;
        if (write(holding[1], &held, 1) != 1) return;
        if (stall == Stall::kStopped) {
          raise(SIGSTOP);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
      });
      const std::string answer = serveClipboard(request);
      platform::testing::setPasteboardWriteHook(nullptr);
      return answer;
    });
    std::vector<std::unique_ptr<korvo::testing::ForkedProcess>> writers, readers;
    for (int i = 0; i < kOthers; ++i) {
      writers.push_back(std::make_unique<korvo::testing::ForkedProcess>(serveClipboard));
      readers.push_back(std::make_unique<korvo::testing::ForkedProcess>(serveClipboard));
    }
    ASSERT_TRUE(stalled.send("write big " + std::to_string(padding)));
    pollfd held{holding[0], POLLIN, 0};
    ASSERT_EQ(poll(&held, 1, 10'000), 1) << "the writer never held the store";
    close(holding[0]);
    close(holding[1]);
    if (stall == Stall::kStopped) {
      ASSERT_TRUE(stalled.waitUntilStopped());
    }

    for (int i = 0; i < kOthers; ++i) {
      ASSERT_TRUE(writers[i]->send("write " + std::to_string(i + 1)));
      ASSERT_TRUE(readers[i]->send("read"));
    }
    long longestWrite = 0, longestRead = 0;
    std::map<std::string, std::string> othersNotes;  // by token, of the writes that succeeded
    for (int i = 0; i < kOthers; ++i) {
      const auto written = writers[i]->answer();
      const auto read = readers[i]->answer();
      ASSERT_TRUE(written) << "a write waited on the stalled writer for 10 s";
      ASSERT_TRUE(read) << "a read waited on the stalled writer for 10 s";
      const auto writeFields = words(*written);
      const auto readFields = words(*read);
      ASSERT_EQ(writeFields.size(), 2u) << *written;
      ASSERT_EQ(readFields.size(), 3u) << *read;
      longestWrite = std::max(longestWrite, std::stol(writeFields[1]));
      longestRead = std::max(longestRead, std::stol(readFields[2]));
      if (stall == Stall::kStopped) {
        EXPECT_EQ(writeFields[0], "failed");
        EXPECT_EQ(readFields[0], stalledToken);
        EXPECT_EQ(readFields[1], "none");
      } else if (writeFields[0] != "failed") {
        othersNotes[writeFields[0]] = std::to_string(i + 1);
      }
    }
    std::printf("%s: other writes waited %ld ms at most, reads %ld ms\n", name.c_str(), longestWrite,
                longestRead);

    // What the clipboard holds once the stall is over.
    std::string token, note;
    switch (then) {
      case Then::kResumed: {
        stalled.signal(SIGCONT);
        const auto finished = stalled.answer();
        ASSERT_TRUE(finished) << "the resumed writer did not finish";
        EXPECT_EQ(words(*finished)[0], stalledToken);
        token = stalledToken;
        note = "big";
        break;
      }
      case Then::kKilled: {
        stalled.signal(SIGKILL);
        const auto written = writers[0]->ask("write after");
        ASSERT_TRUE(written);
        token = std::to_string(before + 2);
        note = "after";
        EXPECT_EQ(words(*written)[0], token);
        break;
      }
      case Then::kNothing: {
        const auto finished = stalled.answer();
        ASSERT_TRUE(finished);
        EXPECT_EQ(words(*finished)[0], stalledToken);
        // Every other writer got in after it; the last to clear kept the pasteboard.
        token = std::to_string(before + 1 + kOthers);
        ASSERT_TRUE(othersNotes.contains(token));
        note = othersNotes[token];
        break;
      }
    }
    const auto read = readers[0]->ask("read");
    ASSERT_TRUE(read);
    EXPECT_EQ(words(*read)[0], token);
    EXPECT_EQ(words(*read)[1], note);
  }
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
