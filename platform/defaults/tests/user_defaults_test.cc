/*
 * Tests one process's use of the defaults store: which suite names are accepted, one object per
 * name, and how each value kind and hand-written real survives the file. It also covers when
 * changes reach disk, repair of text that is not UTF-8, that reads create nothing, file
 * permissions, failed synchronizations, and how leftover, damaged or foreign files are read and
 * replaced. Most tests set values, synchronize, then inspect the file through SuiteFile or raw
 * reads.
 */
#include "platform/defaults/user_defaults.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "platform/defaults/suite_file.h"
#include "platform/defaults/testing/defaults_testing.h"
#include "platform/defaults/tests/defaults_fixture.h"

namespace korvo::platform {
namespace {

// Uses lstat so a symlink is reported as itself; the mask keeps the permission bits with setuid,
// setgid and sticky.
mode_t permissionsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(DefaultsTest, SuiteNamesAreCheckedBeforeTheyBecomeFileNames) {
  // A name is judged only through suite(), which returns nullptr for a rejected name; 200 bytes is
  // the longest allowed length, and the NUL, non-ASCII and '*' cases each fall outside the
  // accepted bytes.
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"com.korvo.app", true},
      {"Ab-9_x.y", true},
      {"a", true},
      {std::string(200, 'a'), true},
      {std::string(201, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"../escape", false},
      {"a/b", false},
      {"a b", false},
      {std::string("a\0b", 3), false},
      {"caf\xC3\xA9", false},
      {"a*", false},
  };
  for (const auto& c : cases) {
    // PrintToString shows NUL and non-ASCII bytes in a failure message.
    EXPECT_EQ(UserDefaults::suite(c.name) != nullptr, c.accepted) << ::testing::PrintToString(c.name);
  }
}

TEST_F(DefaultsTest, OneObjectPerSuiteNameInAProcess) {
  UserDefaults* first = UserDefaults::suite(suiteName());
  ASSERT_NE(first, nullptr);
  // The same name gives back the same pointer, and another name gives a different object.
  EXPECT_EQ(UserDefaults::suite(suiteName()), first);
  EXPECT_NE(UserDefaults::suite(suiteName("other")), first);
}

TEST_F(DefaultsTest, ValuesKeepTheirKindThroughTheFile) {
  // The cases cover an empty string, a NUL inside a value and inside a key, the int64 extremes, a
  // whole real 2.0 that must stay a double, and negative infinity.
  const struct {
    std::string key;
    DefaultsValue value;
  } cases[] = {
      {"empty", std::string()},
      {"text", std::string("{\"iconId\":\"classic\"} not parsed")},
      {"unicode", std::string("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80")},
      {"nul", std::string("a\0b", 3)},
      {"int", std::int64_t{2}},
      {"int-min", std::numeric_limits<std::int64_t>::min()},
      {"int-max", std::numeric_limits<std::int64_t>::max()},
      {"real-whole", 2.0},
      {"real", -0.1},
      {"infinity", -std::numeric_limits<double>::infinity()},
      {"true", true},
      {"false", false},
      {std::string("key\0nul", 7), true},
  };
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  for (const auto& c : cases) defaults->setObject(c.key, c.value);
  // NaN is kept out of the table because NaN never equals itself; it is checked with isnan below.
  defaults->setObject("nan", std::numeric_limits<double>::quiet_NaN());
  ASSERT_TRUE(defaults->synchronize());

  auto stored = SuiteFile(suiteName()).read();
  ASSERT_TRUE(stored) << stored.error().message();
  for (const auto& c : cases) {
    ASSERT_TRUE(stored->contains(c.key)) << c.key;
    EXPECT_EQ(stored->at(c.key), c.value) << c.key;
  }
  ASSERT_TRUE(std::holds_alternative<double>(stored->at("nan")));
  EXPECT_TRUE(std::isnan(std::get<double>(stored->at("nan"))));
  // The count is the cases plus "nan", so no extra member was written.
  EXPECT_EQ(stored->size(), std::size(cases) + 1);
}

TEST_F(DefaultsTest, RealsWrittenByHandReadAsTheirTextNamesThem) {
  ASSERT_NO_FATAL_FAILURE(plantStore(suiteName(), R"({"zero-e": 0e-300, "zero-frac": -0.000e-310, "tiny": 1e-400,
      "least": 4.9e-324, "past-int": 18446744073709551616, "third": 0.33333333333333331483})"));
  // "zero-e" and "zero-frac" are exact zeros with exponents and keep their sign. "tiny" is below
  // the least double and reads as +0.0. "past-int" is 2^64, too large for int64 and uint64, so it
  // becomes a double. "third" is rounded once to the double nearest 1/3.
  const std::pair<const char*, double> cases[] = {
      {"zero-e", 0.0},   {"zero-frac", -0.0}, {"tiny", 0.0}, {"least", 4.9406564584124654e-324},
      {"past-int", 18446744073709551616.0}, {"third", 1.0 / 3},
  };
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  for (const auto& [key, expected] : cases) {
    const auto value = defaults->objectForKey(key);
    ASSERT_TRUE(value && std::holds_alternative<double>(*value)) << key;
    // The bits are compared, so -0.0 read as 0.0 fails.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<double>(*value)), std::bit_cast<std::uint64_t>(expected))
        << key << " read " << std::get<double>(*value);
  }
}

TEST_F(DefaultsTest, ChangesStayInMemoryUntilSynchronize) {
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  defaults->setString("projection", "one");
  EXPECT_EQ(defaults->stringForKey("projection"), "one");
  EXPECT_FALSE(readFile(storePath(suiteName()))) << "written before synchronize";

  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(SuiteFile(suiteName()).read()->count("projection"), 1u);

  // The removal takes effect in memory at once, but the file keeps the key until the next
  // synchronize.
  defaults->removeObjectForKey("projection");
  EXPECT_EQ(defaults->objectForKey("projection"), std::nullopt);
  EXPECT_EQ(SuiteFile(suiteName()).read()->count("projection"), 1u);
  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(SuiteFile(suiteName()).read()->count("projection"), 0u);
  EXPECT_EQ(defaults->objectForKey("projection"), std::nullopt);
}

TEST_F(DefaultsTest, StringForKeyIgnoresOtherKinds) {
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  defaults->setObject("number", std::int64_t{5});
  // A non-string value and an absent key both answer nullopt from stringForKey.
  EXPECT_EQ(defaults->stringForKey("number"), std::nullopt);
  EXPECT_EQ(defaults->objectForKey("number"), DefaultsValue(std::int64_t{5}));
  EXPECT_EQ(defaults->stringForKey("absent"), std::nullopt);
}

TEST_F(DefaultsTest, TextThatIsNotUtf8IsRepairedAndStillWritten) {
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  // Both key and value are repaired: "\xFF" becomes U+FFFD, and "\xC3" followed by '(' is an
  // unfinished sequence, so it becomes one U+FFFD and the '(' is kept.
  defaults->setString("k\xFF", "a\xC3(b");
  EXPECT_EQ(defaults->stringForKey("k\xEF\xBF\xBD"), "a\xEF\xBF\xBD(b");
  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(SuiteFile(suiteName()).read()->at("k\xEF\xBF\xBD"), DefaultsValue(std::string("a\xEF\xBF\xBD(b")));
  // A lookup with the unrepaired key still finds the value, so keys are repaired on lookup as
  // well.
  EXPECT_EQ(defaults->stringForKey("k\xFF"), "a\xEF\xBF\xBD(b") << "the key as it was set";
  // A removal with the unrepaired key removes the repaired entry.
  defaults->removeObjectForKey("k\xFF");
  EXPECT_EQ(defaults->objectForKey("k\xEF\xBF\xBD"), std::nullopt);
}

TEST_F(DefaultsTest, ReadingCreatesNothing) {
  // First no config folder at all, then one without the store's folder.
  for (const std::string& missing : {dirs_.config(), storeFolder()}) {
    // The first pass has no config folder at all; the second creates the config folder but not the
    // store's folder.
    if (missing == storeFolder()) {
      ASSERT_EQ(::mkdir(dirs_.config().c_str(), 0700), 0);
    }
    // Each pass uses its own suite, named after the missing folder.
    UserDefaults* defaults = UserDefaults::suite(suiteName(std::filesystem::path(missing).filename()));
    EXPECT_EQ(defaults->objectForKey("k"), std::nullopt);
    // A synchronize with nothing pending must still answer true and create no folder.
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a read created " << missing;
  }
}

TEST_F(DefaultsTest, FilesAreCreatedPrivate) {
  // A zero umask makes the modes checked below come from the store itself; the mask is restored
  // before any assertion can return early.
  const mode_t old_mask = ::umask(0);
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  defaults->setString("k", "v");
  const bool synchronized = defaults->synchronize();
  ::umask(old_mask);
  ASSERT_TRUE(synchronized);
  EXPECT_EQ(permissionsOf(storeFolder()), 0700u);
  EXPECT_EQ(permissionsOf(storePath(suiteName())), 0600u);
  // The lock file next to the suite file is also private.
  EXPECT_EQ(permissionsOf(storePath(suiteName()) + ".lock"), 0600u);
}

TEST_F(DefaultsTest, FailedSynchronizeAnswersFalseAndKeepsTheChanges) {
  const struct {
    const char* name;
    // Each case breaks the store, expects synchronize to fail with the pending change kept, the
    // file untouched and no .tmp left behind, then repairs the store and expects the same change
    // to be written.
    std::function<void(DefaultsTest&)> breakStore, repairStore;
  } cases[] = {
      {"injected write failure", [](DefaultsTest&) { testing::failNextDefaultsWrite(ENOSPC); },
       [](DefaultsTest&) {}},
      {"config folder is a file",
       [](DefaultsTest& t) {
         // A regular file as XDG_CONFIG_HOME leaves no folder in which the store can be created.
         std::ofstream(t.dirs_.root() + "/file") << "x";
         ::setenv("XDG_CONFIG_HOME", (t.dirs_.root() + "/file").c_str(), 1);
       },
       [](DefaultsTest& t) { ::setenv("XDG_CONFIG_HOME", t.dirs_.config().c_str(), 1); }},
      {"store folder open to others", [](DefaultsTest& t) { ::chmod(t.storeFolder().c_str(), 0755); },
       [](DefaultsTest& t) { ::chmod(t.storeFolder().c_str(), 0700); }},
      {"store file is a symlink",
       [](DefaultsTest& t) {
         // The suite file is moved aside and replaced by a symlink to it; synchronize must answer
         // false rather than write through it.
         const std::string store = t.storePath(t.suiteName());
         ::rename(store.c_str(), (store + ".real").c_str());
         ASSERT_EQ(::symlink((store + ".real").c_str(), store.c_str()), 0);
       },
       [](DefaultsTest& t) {
         const std::string store = t.storePath(t.suiteName());
         ::rename((store + ".real").c_str(), store.c_str());
       }},
  };
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  defaults->setString("token", "old");
  ASSERT_TRUE(defaults->synchronize());
  // This snapshot is what the file must still read after each failed synchronize.
  const auto before = readFile(storePath(suiteName()));

  for (const auto& c : cases) {
    defaults->setString("token", c.name);
    // ASSERT_NO_FATAL_FAILURE carries the symlink case's assertion out of the lambda.
    ASSERT_NO_FATAL_FAILURE(c.breakStore(*this));
    EXPECT_FALSE(defaults->synchronize()) << c.name;
    c.repairStore(*this);
    EXPECT_EQ(defaults->stringForKey("token"), c.name) << "pending change dropped";
    EXPECT_EQ(readFile(storePath(suiteName())), before) << c.name;
    EXPECT_FALSE(readFile(storePath(suiteName()) + ".tmp")) << "temporary file left by " << c.name;

    // The kept change writes once the store is repaired; "old" is then synchronized again so the
    // next case compares against the same file.
    ASSERT_TRUE(defaults->synchronize()) << c.name;
    EXPECT_EQ(SuiteFile(suiteName()).read()->at("token"), DefaultsValue(std::string(c.name)));
    defaults->setString("token", "old");
    ASSERT_TRUE(defaults->synchronize());
  }
}

TEST_F(DefaultsTest, LeftoverTemporaryFileIsIgnoredAndReplaced) {
  ASSERT_NO_FATAL_FAILURE(plantStore(suiteName(), R"({"kept": "yes"})"));
  const std::string leftover = storePath(suiteName()) + ".tmp";
  // A half-written, world-readable .tmp as a crashed write could leave it.
  std::ofstream(leftover) << "{\"half";
  ASSERT_EQ(::chmod(leftover.c_str(), 0644), 0);

  UserDefaults* defaults = UserDefaults::suite(suiteName());
  EXPECT_EQ(defaults->stringForKey("kept"), "yes");
  defaults->setString("new", "1");
  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(*SuiteFile(suiteName()).read(),
            (DefaultsEntries{{"kept", std::string("yes")}, {"new", std::string("1")}}));
  // A successful synchronize leaves no .tmp, so the leftover has been replaced.
  EXPECT_FALSE(readFile(leftover));
}

// `levels` arrays, one inside the other.
std::string nestedArrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST_F(DefaultsTest, DamagedFileReadsAsEmptyAndIsKeptAsideWhenReplaced) {
  const std::string deep(100000, '[');
  // The damaged texts are: empty, an unclosed object, a non-object top level, a raw 0xFF byte,
  // trailing text, 100000 unclosed '[', a trailing comma, a real too large even for a long double,
  // and nesting too deep.
  const std::string damaged[] = {
      "",   "{",         "[\"k\", \"v\"]", "\"k\"", "{\"k\": \"\xFF\"}", "{\"k\": \"v\"} trailing",
      deep, "{\"k\": 1,}",
      "{\"n\": 1, \"huge\": 1e400}",
      // Deeper than the writer walks: written back, it would exhaust the stack.
      "{\"n\": 1, \"deep\": " + nestedArrays(64) + "}", "{\"n\": 1, \"deep\": " + nestedArrays(100000) + "}",
  };
  for (const auto& text : damaged) {
    // The index of the text in the array gives each case its own suite.
    const std::string suite = suiteName(std::to_string(&text - damaged));
    ASSERT_NO_FATAL_FAILURE(plantStore(suite, text));
    UserDefaults* defaults = UserDefaults::suite(suite);
    EXPECT_EQ(defaults->objectForKey("k"), std::nullopt) << text.substr(0, 40);
    EXPECT_EQ(defaults->objectForKey("n"), std::nullopt) << text.substr(0, 40);
    // A damaged file reads as empty, and a synchronize with nothing to write answers true.
    EXPECT_TRUE(defaults->synchronize());

    defaults->setString("fresh", "yes");
    ASSERT_TRUE(defaults->synchronize()) << text.substr(0, 40);
    auto stored = SuiteFile(suite).read();
    EXPECT_EQ(*stored, (DefaultsEntries{{"fresh", std::string("yes")}}));
    // Once replaced, the damaged text is kept byte for byte in the .corrupt file.
    EXPECT_EQ(readFile(storePath(suite) + ".corrupt"), text);
  }
}

TEST_F(DefaultsTest, MembersOfOtherKindsSurviveWritesAndTheFirstDuplicateWins) {
  ASSERT_NO_FATAL_FAILURE(plantStore(
      suiteName(), R"({"list": )" + nestedArrays(63) + R"(, "nothing": null, "map": {"a": 1}, "k": "first", "k": "second", "n": 5})"));
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  EXPECT_EQ(defaults->objectForKey("list"), std::nullopt);
  EXPECT_EQ(defaults->objectForKey("nothing"), std::nullopt);
  EXPECT_EQ(defaults->stringForKey("k"), "first");
  EXPECT_EQ(defaults->objectForKey("n"), DefaultsValue(std::int64_t{5}));

  defaults->setString("k", "third");
  ASSERT_TRUE(defaults->synchronize());
  rapidjson::Document written;
  // Parsed with rapidjson's default reader, apart from the store's own parsing.
  written.Parse(readFile(storePath(suiteName())).value_or("").c_str());
  ASSERT_TRUE(written.IsObject());
  // The five members are list, nothing, map, one "k" and n; the second "k" is gone once "k" is
  // set.
  EXPECT_EQ(written.MemberCount(), 5u) << "duplicate kept or member lost";
  EXPECT_TRUE(written["list"].IsArray());
  EXPECT_NE(readFile(storePath(suiteName())).value_or("").find(nestedArrays(63)), std::string::npos)
      << "nesting within the bound kept whole";
  EXPECT_TRUE(written["nothing"].IsNull());
  EXPECT_TRUE(written["map"].IsObject());
  EXPECT_STREQ(written["k"].GetString(), "third");
  EXPECT_EQ(defaults->stringForKey("k"), "third");
}

TEST_F(DefaultsTest, EscapedTextThatIsNotUtf8IsRepairedAndTheFileStaysReadable) {
  // A lone low surrogate passes the reader's own check; written back as it decodes, it would
  // leave a file that no longer reads, and the next write would drop every other key.
  ASSERT_NO_FATAL_FAILURE(plantStore(suiteName(), R"({"k": "a\udc00b", "\udc00": 1, "other": "kept"})"));
  const std::string repaired = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";  // one per byte of ED B0 80
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  // The second pass reads back the file the first pass wrote, so it proves that the repaired text
  // still parses.
  for (int write = 0; write < 2; ++write) {
    defaults->setObject("count", std::int64_t{write});
    ASSERT_TRUE(defaults->synchronize());
    auto stored = SuiteFile(suiteName()).read();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (DefaultsEntries{{"k", "a" + repaired + "b"},
                                        {repaired, std::int64_t{1}},
                                        {"other", std::string("kept")},
                                        {"count", std::int64_t{write}}}))
        << "after write " << write;
  }
  // No .corrupt file means the file was never judged damaged.
  EXPECT_EQ(readFile(storePath(suiteName()) + ".corrupt"), std::nullopt);
}

}  // namespace
}  // namespace korvo::platform
