/*
 * Tests the folder lookups against folders that IsolatedUserDirs names under a temporary root but
 * does not create. The tests cover where the runtime and config folders come from, that folders
 * are made 0700, and that symlinks, open modes, files and foreign owners put in their place are
 * refused. Creating lookups and check-only lookups run side by side from small tables, so one
 * planted case tests both, and readers must report ENOENT and create nothing. Environment changes
 * made inside a test are undone by the fixture's destructor.
 */
#include "platform/runtime_dirs/runtime_dirs.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

using testing::IsolatedUserDirs;

// lstat reports a symlink itself rather than its target, so a planted link is not mistaken for a
// folder.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// Something already sits where a private folder is expected; each case plants one.
struct PlantedCase {
  const char* name;
  std::function<void(const std::string& path, const std::string& scratch)> plant;
  int expected_code;
};

// Mode 0710 shows that group execute alone is enough for EPERM; every planted case fails the same
// way for writers and readers.
const PlantedCase kPlantedCases[] = {
    {"symlink to a private folder",
     [](const std::string& path, const std::string& scratch) {
       ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
       ASSERT_EQ(::symlink(scratch.c_str(), path.c_str()), 0);
     },
     ELOOP},
    {"folder open to others",
     [](const std::string& path, const std::string&) {
       ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
       ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
     },
     EPERM},
    {"folder open to the group",
     [](const std::string& path, const std::string&) {
       ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
       ASSERT_EQ(::chmod(path.c_str(), 0710), 0);
     },
     EPERM},
    {"regular file", [](const std::string& path, const std::string&) { std::ofstream(path) << "x"; }, ENOTDIR},
};

// Each folder lookup as writers (creating) and readers (check-only) call it.
using Lookup = std::function<FsResult<std::string>()>;
struct LookupPair {
  const char* name;
  Lookup lookup;
};

// The lambdas capture by value because they outlive this call's arguments.
std::vector<LookupPair> bothSubfolderLookups(const std::string& base, const std::string& name) {
  return {{"privateSubdirectory", [=] { return privateSubdirectory(base, name); }},
          {"existingPrivateSubdirectory", [=] { return existingPrivateSubdirectory(base, name); }}};
}

const LookupPair kRuntimeLookups[] = {{"runtimeDirectory", runtimeDirectory},
                                      {"existingRuntimeDirectory", existingRuntimeDirectory}};

class RuntimeDirsFolderTest : public ::testing::Test {
 protected:
  IsolatedUserDirs dirs_;
};

TEST_F(RuntimeDirsFolderTest, RuntimeFolderComesFromTheEnvironmentAndIsCreatedPrivate) {
  // With the mask cleared, 0700 must come from runtimeDirectory itself.
  const mode_t old_mask = ::umask(0);
  auto runtime = runtimeDirectory();
  ::umask(old_mask);
  ASSERT_TRUE(runtime) << runtime.error().message();
  EXPECT_EQ(*runtime, dirs_.runtime());
  EXPECT_EQ(modeOf(*runtime) & 07777, 0700u);
}

// Asks the check-only lookup so that the real /tmp folder is neither made nor needed: whether it
// is missing, private or stale with another mode, the answer names it.
TEST_F(RuntimeDirsFolderTest, RuntimeFolderFallsBackToTmpWhenUnsetOrRelative) {
  // The fallback depends on the effective uid, as the header gives it.
  const std::string expected = "/tmp/korvo-" + std::to_string(::geteuid());
  // nullptr stands for unset; unset, empty and relative values must all fall back to the /tmp
  // folder.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/run"}) {
    if (value == nullptr) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", value, 1);
    }
    auto runtime = existingRuntimeDirectory();
    // Success or failure, the folder named must be the fallback, so the real /tmp state does not
    // matter.
    EXPECT_EQ(runtime ? *runtime : runtime.error().path, expected) << (value ? value : "(unset)");
  }
}

TEST_F(RuntimeDirsFolderTest, RuntimeFolderRefusesWhatIsPlantedInItsPlace) {
  for (const auto& c : kPlantedCases) {
    // The pointer difference numbers the cases 0 to 3, giving each case its own run-N folder.
    const std::string path = dirs_.root() + "/run-" + std::to_string(&c - kPlantedCases);
    ASSERT_NO_FATAL_FAILURE(c.plant(path, path + "-target"));
    ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    for (const auto& [lookup_name, lookup] : kRuntimeLookups) {
      auto runtime = lookup();
      ASSERT_FALSE(runtime) << lookup_name << ", " << c.name;
      EXPECT_EQ(runtime.error().code, c.expected_code) << lookup_name << ", " << c.name << ": "
                                                       << runtime.error().message();
    }
  }
}

TEST_F(RuntimeDirsFolderTest, SubfolderRefusesWhatIsPlantedInItsPlace) {
  for (const auto& c : kPlantedCases) {
    const std::string name = "sub-" + std::to_string(&c - kPlantedCases);
    ASSERT_NO_FATAL_FAILURE(c.plant(dirs_.root() + "/" + name, dirs_.root() + "/" + name + "-target"));
    for (const auto& [lookup_name, lookup] : bothSubfolderLookups(dirs_.root(), name)) {
      auto sub = lookup();
      ASSERT_FALSE(sub) << lookup_name << ", " << c.name;
      EXPECT_EQ(sub.error().code, c.expected_code) << lookup_name << ", " << c.name << ": "
                                                   << sub.error().message();
    }
  }
}

TEST_F(RuntimeDirsFolderTest, AStandInsOwnFolderIsMadeInsideTheRuntimeFolderOnlyByWriters) {
  // The runtime folder itself is still missing, so the reader fails with ENOENT.
  const auto missing = existingRuntimeSubdirectory("korvo-apps");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_NE(::access(dirs_.runtime().c_str(), F_OK), 0) << "a reader made nothing";
  // The writer creates both the runtime folder and the subfolder in it.
  const auto made = runtimeSubdirectory("korvo-apps");
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(*made, dirs_.runtime() + "/korvo-apps");
  EXPECT_EQ(modeOf(*made) & 07777, 0700u);
  EXPECT_EQ(existingRuntimeSubdirectory("korvo-apps").value(), *made);
  EXPECT_FALSE(runtimeSubdirectory("a/b")) << "one component";
}

TEST_F(RuntimeDirsFolderTest, ChecksAreRepeatedOnEveryCall) {
  auto first = runtimeDirectory();
  ASSERT_TRUE(first) << first.error().message();
  // Opening the folder to others between two calls must make the second call fail; a result kept
  // from the first call would hide this.
  ASSERT_EQ(::chmod(first->c_str(), 0755), 0);
  auto second = runtimeDirectory();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, EPERM);
}

TEST_F(RuntimeDirsFolderTest, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  const std::string path = dirs_.root() + "/theirs";
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  // A folder owned by uid 65534 with the right mode is still refused with EPERM.
  auto sub = privateSubdirectory(dirs_.root(), "theirs");
  ASSERT_FALSE(sub);
  EXPECT_EQ(sub.error().code, EPERM);
}

TEST_F(RuntimeDirsFolderTest, SubfolderNamesMustBeOneComponent) {
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"notify", true}, {".hidden", true}, {"...", true}, {"a b", true},
      {"", false},      {".", false},      {"..", false}, {"a/b", false},
      {"/", false},     {"../up", false},  {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    auto sub = privateSubdirectory(dirs_.root(), c.name);
    EXPECT_EQ(sub.ok(), c.accepted) << '"' << c.name << '"';
    if (sub) {
      EXPECT_EQ(*sub, dirs_.root() + "/" + c.name);
      EXPECT_EQ(modeOf(*sub) & 07777, 0700u);
    } else {
      EXPECT_EQ(sub.error().code, EINVAL) << '"' << c.name << '"';
      // Readers refuse the same names with the same EINVAL.
      auto existing = existingPrivateSubdirectory(dirs_.root(), c.name);
      ASSERT_FALSE(existing) << '"' << c.name << '"';
      EXPECT_EQ(existing.error().code, EINVAL) << '"' << c.name << '"';
    }
  }
  struct stat st {};
  // Refused names such as "a/b" must not leave "a" behind.
  EXPECT_NE(::stat((dirs_.root() + "/a").c_str(), &st), 0) << "a refused name left a folder behind";
}

TEST_F(RuntimeDirsFolderTest, SubfolderNeedsAnExistingBase) {
  // A missing base fails with ENOENT for the writer too: only the last component is created.
  for (const auto& [lookup_name, lookup] : bothSubfolderLookups(dirs_.root() + "/missing", "x")) {
    auto sub = lookup();
    ASSERT_FALSE(sub) << lookup_name;
    EXPECT_EQ(sub.error().code, ENOENT) << lookup_name;
  }
}

// A reader finds nothing stored yet and leaves no folder behind; once a writer has made the
// folders, readers find the same ones.
TEST_F(RuntimeDirsFolderTest, CheckOnlyLookupsReportAMissingFolderAndCreateNothing) {
  const struct {
    const char* name;
    Lookup existing;
    Lookup create;
    std::string path;
  } cases[] = {
      {"runtime", existingRuntimeDirectory, runtimeDirectory, dirs_.runtime()},
      {"config", existingConfigDirectory, configDirectory, dirs_.config()},
      {"subfolder", [&] { return existingPrivateSubdirectory(dirs_.root(), "sub"); },
       [&] { return privateSubdirectory(dirs_.root(), "sub"); }, dirs_.root() + "/sub"},
  };
  for (const auto& c : cases) {
    auto missing = c.existing();
    ASSERT_FALSE(missing) << c.name;
    EXPECT_EQ(missing.error().code, ENOENT) << c.name << ": " << missing.error().message();
    // The error names the folder that is missing.
    EXPECT_EQ(missing.error().path, c.path) << c.name;
    struct stat st {};
    EXPECT_NE(::lstat(c.path.c_str(), &st), 0) << c.name << ": a reader created " << c.path;

    auto created = c.create();
    ASSERT_TRUE(created) << c.name << ": " << created.error().message();
    auto found = c.existing();
    ASSERT_TRUE(found) << c.name << ": " << found.error().message();
    EXPECT_EQ(*found, c.path) << c.name;
  }
}

TEST_F(RuntimeDirsFolderTest, ConfigFolderPrefersXdgThenHome) {
  // Set by IsolatedUserDirs, so the XDG value is taken first.
  auto config = configDirectory();
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(*config, dirs_.config());
  EXPECT_TRUE(S_ISDIR(modeOf(*config)));

  // The home folder is only named by the fixture, so it is made here; its 0755 mode is accepted
  // because the mode of the config folder's parent is not checked.
  ASSERT_EQ(::mkdir(dirs_.home().c_str(), 0755), 0);
  // Empty and relative XDG_CONFIG_HOME values both fall back to $HOME/.config.
  for (const char* value : {"", "relative/config"}) {
    ::setenv("XDG_CONFIG_HOME", value, 1);
    config = configDirectory();
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(*config, dirs_.home() + "/.config") << '"' << value << '"';
  }
}

TEST_F(RuntimeDirsFolderTest, ConfigFolderFallsBackToThePasswdHome) {
  const struct passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  const std::string expected = std::string(entry->pw_dir) + "/.config";
  struct stat st {};
  // Skipped when the real ~/.config is missing, so the test never creates a folder in the real
  // home.
  if (::stat(expected.c_str(), &st) != 0) GTEST_SKIP() << "would create " << expected;
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  auto config = configDirectory();
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(*config, expected);
}

TEST_F(RuntimeDirsFolderTest, ConfigFolderUnderAFileFails) {
  std::ofstream(dirs_.root() + "/file") << "x";
  ::setenv("XDG_CONFIG_HOME", (dirs_.root() + "/file").c_str(), 1);
  // A regular file in place of the config folder gives ENOTDIR to both the creating and the
  // check-only lookup.
  for (const Lookup& lookup : {Lookup(configDirectory), Lookup(existingConfigDirectory)}) {
    auto config = lookup();
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().code, ENOTDIR);
  }
}

}  // namespace
}  // namespace korvo::platform
