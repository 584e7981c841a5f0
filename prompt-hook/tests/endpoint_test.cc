/*
 * Tests how promptlink finds its endpoint. The cases cover path arithmetic from the executable to
 * the plugin root, parent lookup from /proc stat text, descriptor and socket naming, the
 * private-open checks, the ancestor walk, descriptor validation, and find_endpoint over a
 * temporary directory of descriptors. Parent lookups come from in-memory maps and files from
 * temporary directories, except for one check against the running process's real parent.
 */
#include "prompt-hook/endpoint.h"
#include "prompt-hook/process_parent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "common/testing/temp_dir.h"

namespace korvo::promptlink {
namespace {

namespace fs = std::filesystem;
using korvo::testing::TempDir;

// The token is 64 lowercase hex characters, and its first 20 name the socket file in
// valid_members.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The directory is only compared as a string; no test creates it.
const std::string kContextDir = "/tmp/qx-context-1000";

TEST(Endpoint, LexicalParentFollowsPathComponents) {
  // Trailing slashes, doubled slashes and "." components are dropped before the last component is
  // removed. "/" and "" have no parent, and a single relative name has the empty parent.
  const std::map<std::string, std::optional<std::string>> cases = {
      {"/opt/r/bin/promptlink", "/opt/r/bin"},
      {"/opt/r/bin/", "/opt/r"},
      {"/a", "/"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"promptlink", ""},
      {"bin/promptlink", "bin"},
      {"./promptlink", "."},
      {".", ""},
      {"a//b/./c", "a/b"},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(lexical_parent(path), parent) << path;
}

TEST(Endpoint, PluginRootNeedsAGrandparentAndCanonicalizes) {
  // The root is the executable's grandparent. "/promptlink" has the parent "/" and no grandparent,
  // and "promptlink" stops at the empty path.
  EXPECT_EQ(std::get<Failure>(plugin_root("/promptlink")).word, "invalid_plugin_root");
  EXPECT_EQ(std::get<Failure>(plugin_root("promptlink")).word, "invalid_plugin_root");
  // "bin/promptlink" has the empty path two levels up, which cannot be canonicalized.
  EXPECT_TRUE(std::holds_alternative<Failure>(plugin_root("bin/promptlink")));

  TempDir temp;
  fs::create_directories(temp.path() / "R/bin");
  // The root is canonicalized, so both the symlinked directory and the ".." step resolve to the
  // real R.
  fs::create_directory_symlink(temp.path() / "R", temp.path() / "link");
  const std::string expected = fs::canonical(temp.path() / "R").string();
  EXPECT_EQ(std::get<std::string>(plugin_root((temp.path() / "link/bin/promptlink").string())), expected);
  EXPECT_EQ(std::get<std::string>(plugin_root((temp.path() / "R/bin/../bin/promptlink").string())),
            expected);
}

TEST(Endpoint, ParentFromProcStat) {
  // Each parsed case reads the field after the state letter. A missing parenthesised name, a
  // missing parent field or a non-numeric one gives nullopt.
  const std::pair<std::string, std::optional<pid_t>> cases[] = {
      {"12 (bash) S 34 12 12 0 -1", 34},
      {"12 (a) b) S 34 12", 34},       // the name holds ") "
      {"12 (x y (z)) R 7", 7},
      {"12 (bash) S 34", 34},
      {"12 bash S 34", std::nullopt},  // no name in parentheses
      {"12 (bash) S", std::nullopt},
      {"12 (bash) S x4 1", std::nullopt},
  };
  for (const auto& [text, parent] : cases) EXPECT_EQ(parse_stat_parent(text), parent) << text;
  EXPECT_EQ(process_parent(getpid()), getppid());
}

TEST(Endpoint, DescriptorNameAndSocketPath) {
  // Pins the name derived from the root and pid, so a change to its derivation shows up here.
  EXPECT_EQ(descriptor_name("/opt/r", 1234), "c0adeb9734108494860dedba.json");
  EXPECT_EQ(expected_socket_path(kContextDir, kToken), kContextDir + "/0123456789abcdef0123.sock");
  // The socket name is the token's first 20 bytes, and a token shorter than 20 gives no prefix.
  EXPECT_EQ(expected_socket_path(kContextDir, "short"), kContextDir + "/.sock");
  // The 21st byte continues a character: no prefix rather than a cut character.
  EXPECT_EQ(expected_socket_path(kContextDir, std::string(19, 'a') + "\xc3\xa9"), kContextDir + "/.sock");
  // With twenty 'a' the cut falls before the two-byte character, so the full 20-byte prefix is
  // kept.
  EXPECT_EQ(expected_socket_path(kContextDir, std::string(20, 'a') + "\xc3\xa9"),
            kContextDir + "/" + std::string(20, 'a') + ".sock");
}

TEST(Endpoint, OpenPrivateChecksTheOpenedHandle) {
  TempDir temp;
  const uid_t uid = getuid();
  using fs::perms;
  const auto owner_rw = perms::owner_read | perms::owner_write;
  // 2048 bytes is accepted and 2049 refused, which puts the size limit at 2048.
  temp.write("ok.json", std::string(2048, ' '));
  temp.write("big.json", std::string(2049, ' '));
  temp.write("shared.json", "{}", owner_rw | perms::group_read | perms::others_read);
  fs::create_directory(temp.path() / "private");
  fs::permissions(temp.path() / "private", perms::owner_all);
  fs::create_directory(temp.path() / "open");
  fs::permissions(temp.path() / "open", perms::owner_all | perms::group_read | perms::group_exec |
                                            perms::others_read | perms::others_exec);
  fs::create_symlink(temp.path() / "ok.json", temp.path() / "link.json");
  fs::create_directory_symlink(temp.path() / "private", temp.path() / "link-dir");
  ASSERT_EQ(mkfifo((temp.path() / "fifo").c_str(), 0600), 0);

  struct Case {
    std::string name;
    bool directory;
    std::optional<std::string> failure;  // nullopt: opens; "": a system error
  };
  // Refusals for kind, mode or size give unsafe_endpoint. A symlink or a missing file fails with a
  // system error word instead, so those cases only require some other word.
  const Case cases[] = {
      {"ok.json", false, std::nullopt},
      {"big.json", false, "unsafe_endpoint"},
      {"shared.json", false, "unsafe_endpoint"},
      {"private", true, std::nullopt},
      {"open", true, "unsafe_endpoint"},
      {"private", false, "unsafe_endpoint"},
      {"ok.json", true, "unsafe_endpoint"},
      {"link.json", false, ""},
      {"link-dir", true, ""},
      {"fifo", false, "unsafe_endpoint"},  // and the open does not block
      {"missing.json", false, ""},
  };
  for (const auto& c : cases) {
    auto result = open_private(AT_FDCWD, (temp.path() / c.name).string(), c.directory, uid);
    if (!c.failure) {
      EXPECT_TRUE(std::holds_alternative<UniqueFd>(result)) << c.name;
    } else if (c.failure->empty()) {
      ASSERT_TRUE(std::holds_alternative<Failure>(result)) << c.name;
      EXPECT_NE(std::get<Failure>(result).word, "unsafe_endpoint") << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<Failure>(result)) << c.name;
      EXPECT_EQ(std::get<Failure>(result).word, *c.failure) << c.name;
    }
  }
  // A file owned by the caller is still refused when the expected uid differs.
  EXPECT_EQ(std::get<Failure>(open_private(AT_FDCWD, (temp.path() / "ok.json").string(), false,
                                           uid + 1)).word,
            "unsafe_endpoint");
}

TEST(Endpoint, OpenPrivateRefusesAFileOfAnotherOwner) {
  if (getuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  TempDir temp;
  const std::string path = temp.write("foreign.json", "{}");
  // Running as root, the test hands the file to another uid while uid 0 is expected.
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(std::get<Failure>(open_private(AT_FDCWD, path, false, 0)).word, "unsafe_endpoint");
}

TEST(Endpoint, ProductFilter) {
  // There is no filter when the value is null, empty or not valid UTF-8.
  EXPECT_EQ(product_filter(nullptr), std::nullopt);
  EXPECT_EQ(product_filter(""), std::nullopt);
  EXPECT_EQ(product_filter("\xff"), std::nullopt);
  EXPECT_EQ(product_filter("korvo"), "korvo");
}

TEST(Endpoint, AncestorWalk) {
  struct Case {
    const char* name;
    pid_t parent;
    std::map<pid_t, pid_t> parents;  // missing: the lookup fails
    std::vector<pid_t> expected;
  };
  std::map<pid_t, pid_t> deep;
  // A chain of twelve parents, from 100 to 111, each pointing one higher, exercises the cut.
  for (pid_t p = 100; p < 112; ++p) deep[p] = p + 1;
  // The walk starts at the given parent and appends each pid. It stops before pid 1 or 0, after a
  // pid whose lookup fails, at the first repeated pid, or after eight pids. In "stops at a loop",
  // 10 gives 11, 11 gives 12 and 12 points back to 10, so the result is 10, 11, 12.
  const Case cases[] = {
      {"orphaned", 1, {}, {}},
      {"no parent", 0, {}, {}},
      {"stops at init", 10, {{10, 11}, {11, 1}}, {10, 11}},
      {"stops at a failed lookup", 10, {{10, 11}}, {10, 11}},
      {"stops at a loop", 10, {{10, 11}, {11, 12}, {12, 10}}, {10, 11, 12}},
      {"stops at pid 0", 10, {{10, 0}}, {10}},
      {"cut after eight", 100, deep, {100, 101, 102, 103, 104, 105, 106, 107}},
  };
  for (const auto& c : cases) {
    auto lookup = [&](pid_t pid) -> std::optional<pid_t> {
      auto it = c.parents.find(pid);
      if (it == c.parents.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(ancestor_pids(c.parent, lookup), c.expected) << c.name;
  }
}

std::string descriptor_json(const std::string& members) {
  return "{" + members + "}";
}

// Builds a descriptor that validates for host_pid, with the socket path that expected_socket_path
// gives for kToken under kContextDir.
std::string valid_members(int64_t host_pid, const std::string& product = "korvo") {
  return "\"version\":2,\"hostPid\":" + std::to_string(host_pid) + ",\"productId\":\"" + product +
         "\",\"token\":\"" + kToken + "\",\"socketPath\":\"" + kContextDir +
         "/0123456789abcdef0123.sock\"";
}

// from must occur in text, because std::string::replace throws std::out_of_range when find returns
// npos.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// A parse failure is reported as a test failure, so validation cases hold only well-formed JSON.
// ancestor is the pid the descriptor's hostPid is compared with.
Validation validate(const std::string& json, pid_t ancestor,
                    const std::optional<std::string>& filter = std::nullopt) {
  JsonDocument document;
  Failure failure;
  EXPECT_TRUE(parse_json(json, document, failure)) << json;
  return validate_descriptor(document, ancestor, kContextDir, filter);
}

TEST(Endpoint, ValidationDecidesInOrder) {
  const pid_t pid = 4321;
  const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
  struct Case {
    const char* name;
    std::string json;
    std::optional<std::string> filter;
    std::optional<std::string> failure;  // nullopt: NoContext
  };
  // Only a product problem is a Failure, and every later mismatch is the quiet NoContext. The
  // numeric productId case also holds a bad version and still reports invalid_product, so the
  // product is checked first. 2.0 is refused as a number with a fraction, and hostPid plus 2^32 is
  // refused rather than cut down to the pid.
  const Case cases[] = {
      {"not an object", "[1]", {}, "invalid_product"},
      {"no productId", R"({"version":2})", {}, "invalid_product"},
      {"numeric productId", R"({"productId":7,"version":"x"})", {}, "invalid_product"},
      {"version 2.0", replaced(descriptor_json(valid_members(pid)), "\"version\":2", "\"version\":2.0"), {}, {}},
      {"version as text", R"({"productId":"k","version":"2","hostPid":4321})", {}, {}},
      {"version 1", R"({"productId":"k","version":1})", {}, {}},
      {"negative hostPid", R"({"productId":"k","version":2,"hostPid":-1})", {}, {}},
      {"token of 63", R"({"productId":"k","version":2,"hostPid":4321,"token":")" + kToken.substr(1) + "\"}", {}, {}},
      {"token of 65", R"({"productId":"k","version":2,"hostPid":4321,"token":")" + kToken + "0\"}", {}, {}},
      {"another hostPid", descriptor_json(valid_members(pid + 1)), {}, {}},
      {"hostPid plus 2^32", descriptor_json(valid_members(pid + (int64_t{1} << 32))), {}, {}},
      {"upper-case token", R"({"productId":"k","version":2,"hostPid":4321,"token":")" + upper + "\"}", {}, {}},
      {"doubled slash in socketPath", R"({"productId":"k","version":2,"hostPid":4321,"token":")" + kToken +
           R"(","socketPath":"/tmp//qx-context-1000/0123456789abcdef0123.sock"})", {}, {}},
      {"product filter differs", descriptor_json(valid_members(pid)), "other", {}},
  };
  for (const auto& c : cases) {
    Validation result = validate(c.json, pid, c.filter);
    if (c.failure) {
      ASSERT_TRUE(std::holds_alternative<Failure>(result)) << c.name;
      EXPECT_EQ(std::get<Failure>(result).word, *c.failure) << c.name;
    } else {
      EXPECT_TRUE(std::holds_alternative<NoContext>(result)) << c.name;
    }
  }
}

TEST(Endpoint, ValidDescriptorGivesTheEndpoint) {
  for (const auto& json : {descriptor_json(valid_members(77)),
                           descriptor_json(valid_members(77) + R"(,"createdAt":"now")")}) {
    for (const auto& filter : {std::optional<std::string>(), std::optional<std::string>("korvo")}) {
      Validation result = validate(json, 77, filter);
      ASSERT_TRUE(std::holds_alternative<Endpoint>(result)) << json;
      const auto& endpoint = std::get<Endpoint>(result);
      EXPECT_EQ(endpoint.token, kToken);
      EXPECT_EQ(endpoint.product_id, "korvo");
      EXPECT_EQ(endpoint.host_pid, 77u);
      EXPECT_EQ(endpoint.socket_path, kContextDir + "/0123456789abcdef0123.sock");
    }
  }
}

TEST(Endpoint, DescriptorTextIsOneDocumentWithinItsSize) {
  // Padding whitespace counts toward MAX_DESCRIPTOR_BYTES. Text of exactly the limit parses, one
  // byte more gives descriptor_too_large, and a second document gives a json failure.
  const std::string padded = "{}" + std::string(MAX_DESCRIPTOR_BYTES - 2, ' ');
  EXPECT_TRUE(std::holds_alternative<JsonDocument>(parse_descriptor(padded)));
  EXPECT_EQ(std::get<Failure>(parse_descriptor(padded + " ")).word, "descriptor_too_large");
  EXPECT_TRUE(std::get<Failure>(parse_descriptor("{} {}")).word.starts_with("json"));
}

class FindEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    // Descriptors are looked up relative to this directory handle, which is opened once per test.
    directory_ = UniqueFd(open(temp_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(directory_.get(), 0);
  }
  void write_descriptor(pid_t pid, const std::string& json,
                        fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    temp_.write(descriptor_name(kRoot, pid), json, mode);
  }
  Validation find(const std::vector<pid_t>& ancestors) {
    // The lookup uses no product filter and the test's own uid, so only the descriptor files
    // decide.
    return find_endpoint(directory_.get(), kContextDir, kRoot, ancestors, std::nullopt, getuid());
  }

  static constexpr const char* kRoot = "/opt/r";
  TempDir temp_;
  UniqueFd directory_;
};

TEST_F(FindEndpoint, SkipsUnreadableDescriptorsOfNearerAncestors) {
  // pid 9 has no file, 10 is group- and world-readable, 11 is not JSON and 12 is over the size
  // limit. Each of these is skipped, so the walk reaches 13.
  write_descriptor(10, descriptor_json(valid_members(10)),
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  write_descriptor(11, "{not json");
  write_descriptor(12, std::string(2049, ' '));
  write_descriptor(13, descriptor_json(valid_members(13)));
  Validation result = find({9, 10, 11, 12, 13});
  ASSERT_TRUE(std::holds_alternative<Endpoint>(result));
  EXPECT_EQ(std::get<Endpoint>(result).host_pid, 13u);
}

TEST_F(FindEndpoint, SkipsASymlinkedDescriptor) {
  // The descriptor's name is a symlink to a valid descriptor, and it is skipped, giving NoContext.
  const std::string real = temp_.write("real.json", descriptor_json(valid_members(10)));
  fs::create_symlink(real, temp_.path() / descriptor_name(kRoot, 10));
  EXPECT_TRUE(std::holds_alternative<NoContext>(find({10})));
}

TEST_F(FindEndpoint, TheFirstReadableDescriptorDecides) {
  // The first readable descriptor, for pid 10, names hostPid 99 and so yields NoContext, and the
  // valid one for 11 is never reached. An empty ancestor list also gives NoContext.
  write_descriptor(10, descriptor_json(valid_members(99)));
  write_descriptor(11, descriptor_json(valid_members(11)));
  EXPECT_TRUE(std::holds_alternative<NoContext>(find({10, 11})));
  EXPECT_TRUE(std::holds_alternative<NoContext>(find({})));
}

}  // namespace
}  // namespace korvo::promptlink
