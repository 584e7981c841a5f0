/*
 * Tests account_from_line, which accepts one JSON line holding either an object with exactly one
 * "account" string member or an array of exactly one string. Its table checks strict JSON syntax,
 * escapes, lone surrogates outside the account, and trimming. The other tests feed
 * read_account_line through a pipe to check where reading stops and how end of input, read errors
 * and non-blocking descriptors are treated.
 */
#include "identity-probe/account_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "common/unique_fd.h"

namespace korvo::hostsense {
namespace {

// An empty optional: the expected result for every rejected line.
const std::optional<std::string> kInvalid;

TEST(HostsenseAccountLine, AcceptsTheTwoFormsAndTrimsTheAccount) {
  // These UTF-8 characters are not JSON white space; the cases show they are trimmed after the
  // object and from the account, but rejected before the object.
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", nel = "\xC2\x85";
  const struct {
    std::string line;
    std::optional<std::string> account;
  } cases[] = {
      {"{\"account\":\"erin\"}\n", "erin"},
      {"[\"carol\"]\n", "carol"},
      {"[\"carol\"]\r\n", "carol"},
      {"{\"note\":[[1,{\"a\":[]}],{\"account\":5}],\"account\":\"  dave\\t\"}\n", "dave"},
      {"{\"account\":\"a b\"}\n", "a b"},
      {" \t{ \"x\" : 1e400 , \"account\" : \"erin\" } \r\n", "erin"},
      {"{\"\\u0061ccount\":\"erin\"}", "erin"},
      {"{\"account\":\"\\ud83d\\ude00\\u00e9\\/\"}", "\xF0\x9F\x98\x80\xC3\xA9/"},
      {"{\"account\":\"erin\"}" + nbsp + ideographic + nel + "\n", "erin"},
      {"{\"account\":\"" + nbsp + "erin" + ideographic + "\"}\n", "erin"},
      {"{\"account\":\"" + std::string(512, 'a') + "\"}\n", std::string(512, 'a')},
      // A lone surrogate is well-formed JSON: other members and names may hold one.
      {"{\"note\":\"\\ud800\",\"account\":\"x\"}\n", "x"},
      {"{\"note\":\"\\udc00a\\ud800\\u0041\\ud800\\\"\",\"account\":\"x\"}\n", "x"},
      {"{\"note\":[{\"\\udfff\":\"\\ud800\\\\udc00\"}],\"account\":\"x\"}\n", "x"},
      {"{\"\\ud800\":1,\"account\\udc00\":2,\"account\":\"x\"}\n", "x"},
      // Invalid:
      {"", kInvalid},
      {"\n", kInvalid},
      {"{\"account\":\"erin\",\"account\":\"erin\"}\n", kInvalid},
      {"{\"account\":\"erin\",\"\\u0061ccount\":\"x\"}\n", kInvalid},
      {"{}\n", kInvalid},
      {"[]\n", kInvalid},
      {"[\"a\",\"b\"]\n", kInvalid},
      {"[\"a\",]\n", kInvalid},
      {"[5]\n", kInvalid},
      {"\"erin\"\n", kInvalid},
      {"5\n", kInvalid},
      {"true\n", kInvalid},
      {"null\n", kInvalid},
      {"{\"account\":5}\n", kInvalid},
      {"{\"account\":null}\n", kInvalid},
      {"{\"account\":\"erin\",}\n", kInvalid},
      {"{\"account\":\"erin\"} x\n", kInvalid},
      {"{\"account\":\"erin\"}{}\n", kInvalid},
      {"{\"account\":\"   \"}\n", kInvalid},
      {"{\"account\":\"" + nbsp + nbsp + "\"}\n", kInvalid},
      {"{\"account\":\"a\\u0000b\"}\n", kInvalid},
      {"{\"account\":\"a\\udc00\"}\n", kInvalid},
      {"{\"account\":\"\\ud800b\"}\n", kInvalid},
      {"{\"account\":\"\\ud800\\u0041\"}\n", kInvalid},
      {"[\"\\ud800\"]\n", kInvalid},
      {"{\"note\":\"\\ud800\\u00G0\",\"account\":\"x\"}\n", kInvalid},
      {"{\"note\":\"\\ud80\",\"account\":\"x\"}\n", kInvalid},
      {"{\"account\":\"a\tb\"}\n", kInvalid},  // raw control character in a string
      {"{\"account\":\"\\x\"}\n", kInvalid},
      {"{\"account\":\"erin\"} // note\n", kInvalid},
      {"{'account':'erin'}\n", kInvalid},
      {"{\"account\":\"erin\",\"n\":01}\n", kInvalid},
      {"{\"account\":\"erin\",\"n\":1.}\n", kInvalid},
      {"{\"account\":\"erin\",\"n\":-}\n", kInvalid},
      {"{\"account\":\"erin\",\"n\":tru}\n", kInvalid},
      {"\xEF\xBB\xBF{\"account\":\"erin\"}\n", kInvalid},  // byte order mark
      {nbsp + "{\"account\":\"erin\"}\n", kInvalid},
      {"\x0B{\"account\":\"erin\"}\n", kInvalid},  // white space, but not JSON's
      {"{\"account\":\"\xC3\"}\n", kInvalid},
      {"{\"account\":\"" + std::string(513, 'a') + "\"}\n", kInvalid},
      {"{\"account\":\"" + [] {
         // 171 copies of a three-byte character make 513 bytes, one past the 512 that the 'a'
         // cases accept, so the account's limit counts bytes, not characters.
         std::string text;
         for (int i = 0; i < 171; ++i) text += "\xE2\x82\xAC";
         return text;
       }() + "\"}\n",
       kInvalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(account_from_line(c.line), c.account) << c.line;
  }
}

// The limit counts the line feed: 1023 bytes of object and padding plus the feed are accepted.
TEST(HostsenseAccountLine, TheLineHoldsAtMost1024BytesWithItsLineFeed) {
  const std::string object = "{\"account\":\"erin\"}";
  const std::string padded = object + std::string(1023 - object.size(), ' ') + "\n";
  ASSERT_EQ(padded.size(), 1024u);
  EXPECT_EQ(account_from_line(padded), "erin");
  // Object and padding alone reach 1024 bytes here, so with the line feed the line is 1025 bytes
  // and is rejected.
  EXPECT_EQ(account_from_line(object + std::string(1024 - object.size(), ' ') + "\n"), std::nullopt);
  EXPECT_EQ(account_from_line(object + std::string(1024 - object.size(), ' ')), "erin")
      << "1024 bytes ended by the end of input";
}

struct Pipe {
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read_end = UniqueFd(ends[0]);
      write_end = UniqueFd(ends[1]);
    }
  }
  void write(const std::string& bytes) const {
    // An ASSERT inside a helper only returns from the helper; a short write still marks the test
    // as failed.
    ASSERT_EQ(::write(write_end.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  UniqueFd read_end, write_end;
};

TEST(HostsenseAccountLine, ReadingStopsAtTheLineFeedWhileTheWriterKeepsThePipeOpen) {
  Pipe pipe;
  pipe.write("{\"account\":\"erin\"}\n{\"second\":1}\n");
  // The second line stays in the pipe: reading must stop at the first line feed, because end of
  // input never comes while write_end is open.
  EXPECT_EQ(read_account_line(pipe.read_end.get()), "{\"account\":\"erin\"}\n");
}

TEST(HostsenseAccountLine, ReadingStopsAtTheEndOfInputOrAfter1025Bytes) {
  {
    Pipe pipe;
    pipe.write("[\"carol\"]");
    pipe.write_end.reset();
    EXPECT_EQ(read_account_line(pipe.read_end.get()), "[\"carol\"]");
  }
  {
    Pipe pipe;
    pipe.write(std::string(2000, 'x'));  // no line feed, writer still open
    const std::optional<std::string> line = read_account_line(pipe.read_end.get());
    ASSERT_TRUE(line);
    // One byte past the 1024-byte limit is enough for account_from_line to reject the line, so
    // reading does not wait for the rest.
    EXPECT_EQ(line->size(), 1025u);
  }
  {
    Pipe pipe;
    pipe.write_end.reset();
    EXPECT_EQ(read_account_line(pipe.read_end.get()), "");
  }
}

TEST(HostsenseAccountLine, AClosedInputIsTheEndAndANonBlockingOneStillWaits) {
  // A read on a descriptor that is not open fails with EBADF, which counts as end of input rather
  // than a read error.
  EXPECT_EQ(read_account_line(9999), "") << "a descriptor that is not open";
  Pipe pipe;
  // With O_NONBLOCK, a read before the writer's 50 ms sleep ends gets EAGAIN; the expected line
  // shows the reading waits instead of giving up.
  ASSERT_EQ(::fcntl(pipe.read_end.get(), F_SETFL, O_NONBLOCK), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pipe.write("[\"late\"]\n");
  });
  EXPECT_EQ(read_account_line(pipe.read_end.get()), "[\"late\"]\n");
  writer.join();
}

TEST(HostsenseAccountLine, AReadErrorMakesTheLineInvalid) {
  // Reading a folder fails with EISDIR.
  const UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(read_account_line(folder.get()), std::nullopt);
}

}  // namespace
}  // namespace korvo::hostsense
