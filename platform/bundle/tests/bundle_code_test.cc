// Bundles and their code: the main bundle from inside a copied program, the bundle of loaded
// code reached through a symbolic link, loading and unloading, and the classes that come along.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/bundle/bundle.h"
#include "platform/bundle/testing/bundle_folder.h"
#include "platform/bundle/testing/main_bundle_testing.h"
#include "platform/class_registry/class_registry.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedUserDirs;
using testing::makeContentsBundle;
using testing::writeFile;

// Runs `program` through popen and returns everything it wrote to stdout, read in chunks of up to
// 511 characters and joined back together. The exit status is dropped by pclose, so a probe that
// returns 1 without printing shows up as an empty string, and so does a pipe that could not be
// opened.
std::string runAndCapture(const fs::path& program) {
  std::string output;
  FILE* pipe = ::popen(program.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  return output;
}

// The same probe program is run from two places. Its own location decides what it reports: inside
// Probe.app/Contents/MacOS it reports the app, and in a plain bin folder it reports that folder.
TEST(BundleMainTest, MainBundleIsTheAppFolderAroundTheProgramElseItsFolder) {
  IsolatedUserDirs dirs;
  const fs::path app = makeContentsBundle(fs::path(dirs.root()) / "Probe.app",
                                          "<key>ProbeKey</key><string>from the app</string>");
  const fs::path inside = app / "Contents" / "MacOS" / "probe";
  const fs::path loose = fs::path(dirs.root()) / "bin" / "probe";
  fs::create_directories(loose.parent_path());
  // Copies rather than symbolic links, so each copy sits at the location whose bundle is being
  // tested.
  fs::copy_file(MAIN_PROBE_PATH, inside);
  fs::copy_file(MAIN_PROBE_PATH, loose);

  const std::string app_path = app.string();
  // For an app at /r/Probe.app the expected output is "/r/Probe.app\nfrom the
  // app\n/r/Probe.app\n": the main bundle, its ProbeKey, then the bundle of a function inside the
  // program.
  EXPECT_EQ(runAndCapture(inside), app_path + "\nfrom the app\n" + app_path + "\n");
  const std::string bin_path = loose.parent_path().string();
  // The bin folder has no Info.plist, so ProbeKey is missing and the probe prints its "-"
  // placeholder.
  EXPECT_EQ(runAndCapture(loose), bin_path + "\n-\n" + bin_path + "\n");
}

TEST(BundleMainTest, AFolderCanStandInForTheMainBundle) {
  IsolatedUserDirs dirs;
  const fs::path app = makeContentsBundle(fs::path(dirs.root()) / "Korvo.app",
                                          "<key>ProbeKey</key><string>stood in</string>");
  // Read before the main bundle is overridden, so the final check compares against the test
  // binary's real folder; /proc/self/exe exists only on Linux.
  const fs::path executable_folder = fs::read_symlink("/proc/self/exe").parent_path();

  testing::setMainBundlePath(app);
  auto stood_in = Bundle::mainBundle();
  ASSERT_TRUE(stood_in);
  EXPECT_EQ(stood_in->bundlePath(), app);
  EXPECT_EQ(stood_in->stringForInfoKey("ProbeKey"), "stood in");
  // A path that is not a folder leaves mainBundle empty; it does not fall back to the executable's
  // bundle.
  testing::setMainBundlePath(app / "missing");
  EXPECT_FALSE(Bundle::mainBundle());

  // Resetting also clears the process-wide override, so later tests such as
  // CodeOfTheProgramBelongsToTheMainBundle see the executable's own bundle.
  testing::setMainBundlePath(std::nullopt);
  auto own = Bundle::mainBundle();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->bundlePath(), executable_folder);
}

// A plug-in bundle whose executable is a symbolic link to the fixture in the build tree.
class BundleCodeTest : public ::testing::Test {
 protected:
  // The executable is a symbolic link into the build tree, which lets the tests check that
  // forAddress reports the plug-in folder and not the folder the link points to.
  void SetUp() override {
    plugin_ = makeContentsBundle(
        fs::path(dirs_.root()) / "Host.app/Contents/PlugIns/Tile.plugin",
        "<key>CFBundleExecutable</key><string>Tile</string>");
    fs::create_symlink(PLUGIN_FIXTURE_PATH, plugin_ / "Contents/MacOS/Tile");
  }

  // Looks up `name` in the bundle's code only when that code is already mapped: RTLD_NOLOAD never
  // loads anything and returns null otherwise. dlclose balances the reference this dlopen took and
  // leaves the bundle's own load in place. The result is usable only while the bundle stays
  // loaded. The bundle must have an executable path, because it is dereferenced.
  template <class F>
  static F* symbol(const Bundle& bundle, const char* name) {
    void* handle = dlopen(bundle.executablePath()->c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* found = dlsym(handle, name);
    dlclose(handle);
    return reinterpret_cast<F*>(found);
  }

  IsolatedUserDirs dirs_;
  fs::path plugin_;
};

TEST_F(BundleCodeTest, LoadedCodeFindsTheBundleItWasLoadedFromNotTheLinkTarget) {
  auto bundle = Bundle::open(plugin_);
  ASSERT_TRUE(bundle);
  // load() answers nullopt on success and an error otherwise.
  ASSERT_EQ(bundle->load(), std::nullopt);
  auto* count = symbol<std::int32_t()>(*bundle, "bundle_fixture_count");
  ASSERT_NE(count, nullptr);

  // Maps the address of code inside the loaded plug-in back to its bundle. The expected path is
  // plugin_, where the link lives, not the fixture's folder.
  auto own = Bundle::forAddress(reinterpret_cast<const void*>(count));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->bundlePath(), plugin_);
  EXPECT_EQ(own->resourcesPath(), plugin_ / "Contents/Resources");
  bundle->unload();
}

TEST(BundleMainTest, CodeOfTheProgramBelongsToTheMainBundle) {
  auto main_bundle = Bundle::mainBundle();
  ASSERT_TRUE(main_bundle);
  EXPECT_EQ(main_bundle->bundlePath(), fs::read_symlink("/proc/self/exe").parent_path());
  // Any function of the test binary works here; runAndCapture is simply an address inside the
  // program.
  auto of_test = Bundle::forAddress(reinterpret_cast<const void*>(&runAndCapture));
  ASSERT_TRUE(of_test);
  EXPECT_EQ(of_test->bundlePath(), main_bundle->bundlePath());
}

// The fixture exports korvo_class_record_BundleFixtureEngine. The registry finds it only after
// load. Calling "answer" as i32() matches the record's "i32()" signature and returns 7. After one
// unload the class is gone, even though load was called twice.
TEST_F(BundleCodeTest, ClassRecordsAreVisibleExactlyWhileLoaded) {
  auto bundle = Bundle::open(plugin_);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(lookUpClass("BundleFixtureEngine"), nullptr);
  ASSERT_EQ(bundle->load(), std::nullopt);
  ASSERT_EQ(bundle->load(), std::nullopt) << "loading twice is harmless";
  ClassRef engine = lookUpClass("BundleFixtureEngine");
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->classMethod<std::int32_t()>("answer")(), 7);
  bundle->unload();
  EXPECT_FALSE(bundle->isLoaded());
  EXPECT_EQ(lookUpClass("BundleFixtureEngine"), nullptr);
}

TEST_F(BundleCodeTest, ResidentCodeKeepsItsStateAcrossUnload) {
  // A copy, so that no other load of the fixture shares this one's state.
  fs::remove(plugin_ / "Contents/MacOS/Tile");
  fs::copy_file(PLUGIN_FIXTURE_PATH, plugin_ / "Contents/MacOS/Tile");
  auto bundle = Bundle::open(plugin_);
  ASSERT_TRUE(bundle);
  // Unloadable first: a resident load would keep the code mapped for the rest of the process.
  struct Case {
    CodeLifetime lifetime;
    std::int32_t count_after_reload;
  };
  // Traced: in the unloadable case the code is unmapped on unload, so loadsSeen starts again at 0
  // and the call after reload returns 1. In the resident case the mapping survives, so the counter
  // continues and returns 2.
  for (const Case& c : {Case{CodeLifetime::kUnloadable, 1}, Case{CodeLifetime::kResident, 2}}) {
    ASSERT_EQ(bundle->load(c.lifetime), std::nullopt);
    // Each case starts at 1: the unloadable case ran first and was unmapped, so the resident load
    // begins with fresh state.
    ASSERT_EQ(symbol<std::int32_t()>(*bundle, "bundle_fixture_count")(), 1);
    bundle->unload();
    // Reloads with the default lifetime. Whether the counter survives depends only on the lifetime
    // of the load before it.
    ASSERT_EQ(bundle->load(), std::nullopt);
    EXPECT_EQ(symbol<std::int32_t()>(*bundle, "bundle_fixture_count")(), c.count_after_reload)
        << "lifetime " << static_cast<int>(c.lifetime);
    bundle->unload();
  }
}

// Three ways to fail: no CFBundleExecutable and an empty MacOS folder; a file that is not loadable
// code; and a folder where the executable should be. Each bundle still opens, but load() must
// return a described error and leave the bundle unloaded.
TEST_F(BundleCodeTest, LoadFailuresAreDescribed) {
  const fs::path root = dirs_.root();
  const fs::path no_code = makeContentsBundle(root / "NoCode.plugin", "");
  const fs::path garbage = root / "Garbage.framework";
  writeFile(garbage / "Garbage", "this is not loadable code");
  const fs::path folder_as_code = root / "Folder.framework";
  fs::create_directories(folder_as_code / "Folder");

  struct Case {
    fs::path bundle;
    const char* description_part;
  };
  const Case cases[] = {
      {no_code, "has no executable"},
      {garbage, "Garbage"},  // the loader's own words name the file
      {folder_as_code, "has no executable"},
  };
  for (const Case& c : cases) {
    auto bundle = Bundle::open(c.bundle);
    ASSERT_TRUE(bundle);
    auto error = bundle->load();
    ASSERT_TRUE(error) << c.bundle;
    // Checks only a substring, because the loader's own wording for the garbage file is not fixed.
    EXPECT_NE(error->description.find(c.description_part), std::string::npos) << error->description;
    EXPECT_FALSE(bundle->isLoaded());
  }
}

}  // namespace
}  // namespace korvo::platform
