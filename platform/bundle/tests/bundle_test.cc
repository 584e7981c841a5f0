/*
 * Checks what Bundle reads from Info.plist and how it lays out paths, without loading any code.
 * The tests cover string lookups from XML and binary property lists, unusable files that yield no
 * info, the Contents, framework and flat layouts, refused executable names, opening only folders,
 * and mapping a code file to its bundle. Each test builds its folders under an IsolatedUserDirs
 * root with the bundle_folder.h helpers.
 */
#include "platform/bundle/bundle.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/bundle/testing/bundle_folder.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedUserDirs;
using testing::infoPlist;
using testing::makeContentsBundle;
using testing::writeFile;

// Only <string> values answer. Integers, booleans, arrays and dictionaries give nullopt. Lookups
// are case-sensitive ("name" misses "Name"), and a nested dictionary's Name does not answer for
// the top level.
TEST(BundleInfoTest, OnlyStringValuesAnswerAsStrings) {
  IsolatedUserDirs dirs;
  auto bundle = Bundle::open(makeContentsBundle(
      fs::path(dirs.root()) / "Host.app",
      "<key>Name</key><string>Host</string>"
      "<key>Escaped</key><string>a &amp; b &lt;c&gt; \xC3\xA9</string>"
      "<key>Empty</key><string></string>"
      "<key>Number</key><integer>7</integer>"
      "<key>Flag</key><true/>"
      "<key>List</key><array><string>x</string></array>"
      "<key>Nested</key><dict><key>Name</key><string>inner</string></dict>"));
  ASSERT_TRUE(bundle);
  struct Case {
    const char* key;
    std::optional<std::string> value;
  };
  // XML entities are decoded and UTF-8 bytes pass through unchanged; an empty <string> is a
  // present value "", not nullopt.
  const Case cases[] = {
      {"Name", "Host"}, {"Escaped", "a & b <c> \xC3\xA9"}, {"Empty", ""},
      {"Number", std::nullopt}, {"Flag", std::nullopt}, {"List", std::nullopt},
      {"Nested", std::nullopt}, {"name", std::nullopt}, {"Missing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bundle->stringForInfoKey(c.key), c.value) << c.key;
}

// Every case still opens as a bundle but yields no info. The cases are an empty file, plain text,
// XML cut in half, a root that is an array rather than a dictionary, and a well-formed dictionary
// padded with a comment of 1,048,576 characters.
TEST(BundleInfoTest, UnusableInfoPlistLeavesTheBundleWithoutInfo) {
  IsolatedUserDirs dirs;
  const std::string valid = infoPlist("<key>Name</key><string>Host</string>");
  const std::string cases[] = {
      "",
      "not a property list at all",
      valid.substr(0, valid.size() / 2),
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>Host</string></array></plist>",
      infoPlist("<key>Name</key><string>Host</string><!--" + std::string(1 << 20, 'x') + "-->"),
  };
  int n = 0;
  for (const std::string& content : cases) {
    // Each case gets its own folder (Case0.app, Case1.app, ...), so no case reads another case's
    // Info.plist.
    const fs::path path = fs::path(dirs.root()) / ("Case" + std::to_string(n++) + ".app");
    writeFile(path / "Contents" / "Info.plist", content);
    auto bundle = Bundle::open(path);
    ASSERT_TRUE(bundle) << path;
    EXPECT_EQ(bundle->stringForInfoKey("Name"), std::nullopt) << path;
  }
}

// Builds a one-entry binary property list with libplist, so the same key must be found through the
// binary format as well.
TEST(BundleInfoTest, BinaryInfoPlistIsReadToo) {
  IsolatedUserDirs dirs;
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "Name", plist_new_string("Host"));
  char* encoded = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(dict, &encoded, &length);
  plist_free(dict);
  ASSERT_NE(encoded, nullptr);
  const std::string binary(encoded, length);
  plist_to_bin_free(encoded);
  // "bplist00" is the binary property list magic. Checking it confirms the bytes really are binary
  // before the bundle reads them.
  ASSERT_EQ(binary.substr(0, 8), "bplist00");

  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {binary, "Host"},
      {binary.substr(0, binary.size() - 8), std::nullopt},  // its offset table cut off
  };
  int n = 0;
  for (const auto& [content, name] : cases) {
    const fs::path path = fs::path(dirs.root()) / ("Binary" + std::to_string(n++) + ".app");
    writeFile(path / "Contents" / "Info.plist", content);
    auto bundle = Bundle::open(path);
    ASSERT_TRUE(bundle) << path;
    EXPECT_EQ(bundle->stringForInfoKey("Name"), name) << path;
  }
}

// Executable and resources paths across the layouts. In Contents, CFBundleExecutable names a file
// under Contents/MacOS. A framework with no Info.plist uses its stem (Engine.framework gives
// Engine). A framework's Resources/Info.plist can name another file (Core). A flat bundle reads
// Info.plist at its top level. In each layout shown except Contents, resources are the top-level
// Resources folder, even when that folder does not exist.
TEST(BundleLayoutTest, ContentsAndFrameworkLayouts) {
  IsolatedUserDirs dirs;
  const fs::path root = dirs.root();
  const fs::path app = makeContentsBundle(
      root / "Host.app", "<key>CFBundleExecutable</key><string>HostMain</string>");
  const fs::path framework = root / "Engine.framework";
  writeFile(framework / "Engine", "");
  const fs::path described = root / "Described.framework";
  writeFile(described / "Resources" / "Info.plist",
            infoPlist("<key>CFBundleExecutable</key><string>Core</string>"));
  const fs::path flat = root / "Flat.bundle";
  writeFile(flat / "Info.plist", infoPlist("<key>CFBundleExecutable</key><string>FlatCode</string>"));

  struct Case {
    fs::path open_as;
    fs::path bundle;
    std::optional<fs::path> executable;
    fs::path resources;
  };
  const Case cases[] = {
      {app, app, app / "Contents/MacOS/HostMain", app / "Contents/Resources"},
      {framework, framework, framework / "Engine", framework / "Resources"},
      {framework.string() + "/", framework, framework / "Engine", framework / "Resources"},
      {described, described, described / "Core", described / "Resources"},
      {flat, flat, flat / "FlatCode", flat / "Resources"},
  };
  for (const Case& c : cases) {
    auto bundle = Bundle::open(c.open_as);
    ASSERT_TRUE(bundle) << c.open_as;
    EXPECT_EQ(bundle->bundlePath(), c.bundle);
    EXPECT_EQ(bundle->executablePath(), c.executable) << c.open_as;
    EXPECT_EQ(bundle->resourcesPath(), c.resources) << c.open_as;
  }
}

TEST(BundleLayoutTest, ExecutableNamesThatLeaveTheFolderAreRefused) {
  IsolatedUserDirs dirs;
  const fs::path root = dirs.root();
  // Names that climb out of the folder, contain a separator, or name the folder itself or nothing
  // all leave executablePath empty. load() must then return an error. Each pass rewrites the same
  // Evil.app Info.plist before opening it.
  for (const char* name : {"../../escape", "sub/dir", "..", ".", ""}) {
    auto bundle = Bundle::open(makeContentsBundle(
        root / "Evil.app", std::string("<key>CFBundleExecutable</key><string>") + name + "</string>"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->executablePath(), std::nullopt) << name;
    EXPECT_TRUE(bundle->load().has_value()) << "loaded " << name;
  }
}

TEST(BundleLayoutTest, OnlyFoldersOpen) {
  IsolatedUserDirs dirs;
  const fs::path root = dirs.root();
  writeFile(root / "Plain.framework", "a file, not a folder");
  EXPECT_FALSE(Bundle::open(root / "Plain.framework"));
  EXPECT_FALSE(Bundle::open(root / "Missing.framework"));
  // The root folder has no Info.plist and no layout folders, yet it opens, so a folder is the only
  // requirement.
  EXPECT_TRUE(Bundle::open(root)) << "a folder without Info.plist is still a bundle";
}

// A pure path computation; none of these files exist. In these cases only a Contents/MacOS pair
// climbs two levels, and a nested plug-in resolves to the innermost bundle. A MacOS folder outside
// Contents, or a Contents child other than MacOS, gives the file's own folder.
TEST(BundleLayoutTest, BundleOfACodeFile) {
  struct Case {
    const char* file;
    const char* bundle;
  };
  const Case cases[] = {
      {"/a/X.app/Contents/MacOS/exe", "/a/X.app"},
      {"/a/X.app/Contents/PlugIns/P.plugin/Contents/MacOS/P", "/a/X.app/Contents/PlugIns/P.plugin"},
      {"/a/Z.framework/Z", "/a/Z.framework"},
      {"/usr/bin/tool", "/usr/bin"},
      {"/a/MacOS/exe", "/a/MacOS"},
      {"/a/Contents/Other/exe", "/a/Contents/Other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bundle::bundlePathForCodeFile(c.file), fs::path(c.bundle)) << c.file;
  }
}

}  // namespace
}  // namespace korvo::platform
