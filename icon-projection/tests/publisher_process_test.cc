// The publisher program as the host app runs it: a copy in a folder of its own, with or
// without the icon appearance library beside it, in an isolated user folder. The test
// process observes the change notification and reads the suite afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/testing/child_process.h"
#include "icon-projection/projection_store.h"
#include "icon-projection/testing/fresh_application_id.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/distributed_notification_center.h"
#include "platform/runloop/run_loop.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"
#include "platform/sky_light/testing/call_journal_testing.h"

namespace korvo::icon_projection {
namespace {

namespace fs = std::filesystem;
using platform::testing::recordedSkyLightCalls;
using testing::freshApplicationId;
using Strings = std::vector<std::string>;

enum class SkyLight { kPresent, kAbsent };

struct RunResult {
  int status = -1;  // as ChildProcess::wait() answers
  std::string out;
  std::string err;
};

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Publisher {
 public:
  explicit Publisher(SkyLight skyLight) {
    platform::RunLoop::main().claimCurrentThread();
    const fs::path bin = fs::path(dirs_.root()) / "bin";
    fs::create_directories(bin);
    program_ = bin / "KorvoApplicationIconPreferenceHelper";
    fs::copy_file(PUBLISHER_PATH, program_);
    if (skyLight == SkyLight::kPresent) {
      fs::create_symlink(SKY_LIGHT_PATH, bin / fs::path(SKY_LIGHT_PATH).filename());
    }
  }

  ~Publisher() {
    for (auto id : observers_) platform::DistributedNotificationCenter::defaultCenter().removeObserver(id);
  }

  const platform::testing::IsolatedUserDirs& dirs() const { return dirs_; }

  // Collects the objects of the change notifications for `applicationId`, whatever object
  // they carry.
  const Strings& observe(const std::string& applicationId) {
    auto& objects = notifications_.emplace_back();
    auto added = platform::DistributedNotificationCenter::defaultCenter().addObserver(
        projectionChangedNotificationName(applicationId), std::nullopt,
        [&objects](const platform::DistributedNotification& note) {
          objects.push_back(note.object.value_or("<none>"));
        });
    EXPECT_TRUE(added);
    if (added) observers_.push_back(*added);
    return objects;
  }

  // Runs the program to its end, then delivers what it posted: a post is queued at the
  // observer's socket before the poster goes on.
  RunResult run(const Strings& arguments) {
    const fs::path out = fs::path(dirs_.root()) / "stdout";
    const fs::path err = fs::path(dirs_.root()) / "stderr";
    korvo::testing::ChildProcess program(program_, arguments,
                                         korvo::testing::ChildOutput::toFiles(out, err));
    EXPECT_TRUE(program.started());
    RunResult result;
    result.status = program.wait();
    result.out = readWhole(out);
    result.err = readWhole(err);
    platform::RunLoop::main().pump();
    return result;
  }

 private:
  platform::testing::IsolatedUserDirs dirs_;
  fs::path program_;
  std::list<Strings> notifications_;  // stable addresses for the observer blocks
  std::vector<platform::DistributedObserverId> observers_;
};

std::optional<std::string> stored(const std::string& applicationId, std::string_view key) {
  platform::UserDefaults* defaults = platform::UserDefaults::suite(applicationId);
  EXPECT_TRUE(defaults->synchronize());
  return defaults->stringForKey(key);
}

// Not JSON, with quotes, a backslash and non-ASCII text: stored byte for byte all the same.
const std::string kProjection = "{\"iconId\":\"classic\"} not JSON \\ \xC3\xA9 \"";

TEST(PublisherProcessTest, AnyOtherArgumentCountExitsTwoTouchingNothing) {
  const std::vector<Strings> cases = {
      {}, {"com.korvo.app"}, {"com.korvo.app", kProjection}, {"com.korvo.app", kProjection, "t1", "extra"}};
  for (const Strings& arguments : cases) {
    SCOPED_TRACE(arguments.size());
    Publisher publisher(SkyLight::kPresent);
    const Strings& notifications = publisher.observe("com.korvo.app");
    const RunResult run = publisher.run(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(notifications, Strings{});
    EXPECT_FALSE(fs::exists(publisher.dirs().config())) << "the defaults store was touched";
    EXPECT_EQ(recordedSkyLightCalls(), Strings{});
  }
}

TEST(PublisherProcessTest, RefreshesForANewTokenWhenTheSystemClassIsThere) {
  struct Case {
    std::optional<std::string> tokenBefore;
    SkyLight skyLight;
    Strings calls;
    std::optional<std::string> tokenAfter;
  };
  const Strings refreshed{"fetch", "save"};
  const Case cases[] = {
      {std::nullopt, SkyLight::kPresent, refreshed, "t-new"},
      {"t-new", SkyLight::kPresent, {}, "t-new"},
      {"t-old", SkyLight::kPresent, refreshed, "t-new"},
      {std::nullopt, SkyLight::kAbsent, {}, std::nullopt},
      {"t-new", SkyLight::kAbsent, {}, "t-new"},
      {"t-old", SkyLight::kAbsent, {}, "t-old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokenBefore.value_or("no token") +
                 (c.skyLight == SkyLight::kPresent ? ", class present" : ", class absent"));
    Publisher publisher(c.skyLight);
    const std::string applicationId = freshApplicationId();
    if (c.tokenBefore) {
      platform::UserDefaults* defaults = platform::UserDefaults::suite(applicationId);
      defaults->setString(cacheRefreshTokenKey, *c.tokenBefore);
      ASSERT_TRUE(defaults->synchronize());
    }
    const Strings& notifications = publisher.observe(applicationId);

    const RunResult run = publisher.run({applicationId, kProjection, "t-new"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(notifications, Strings{applicationId});
    EXPECT_EQ(stored(applicationId, projectionKey), kProjection);
    EXPECT_EQ(stored(applicationId, cacheRefreshTokenKey), c.tokenAfter);
    EXPECT_EQ(recordedSkyLightCalls(), c.calls);
  }
}

// A token that is not UTF-8 is stored repaired, and the same token again is no new one.
TEST(PublisherProcessTest, RepeatedRunsRefreshOncePerToken) {
  Publisher publisher(SkyLight::kPresent);
  const std::string applicationId = freshApplicationId();
  const Strings& notifications = publisher.observe(applicationId);
  for (const char* token : {"t1", "t1", "t2\xFF", "t2\xFF", "t3", "t3"}) {
    const RunResult run = publisher.run({applicationId, std::string("projection ") + token, token});
    EXPECT_EQ(run.status, 0) << token;
    if (std::string_view(token) == "t2\xFF") {
      EXPECT_EQ(stored(applicationId, cacheRefreshTokenKey), "t2\xEF\xBF\xBD");
    }
  }
  EXPECT_EQ(recordedSkyLightCalls(), (Strings{"fetch", "save", "fetch", "save", "fetch", "save"}));
  EXPECT_EQ(notifications, Strings(6, applicationId));
  EXPECT_EQ(stored(applicationId, projectionKey), "projection t3");
}

// Arguments are bytes but the store keeps text: each ill-formed part becomes U+FFFD.
TEST(PublisherProcessTest, InvalidUtf8IsStoredRepairedAndAnnounced) {
  Publisher publisher(SkyLight::kPresent);
  const std::string applicationId = freshApplicationId();
  const Strings& notifications = publisher.observe(applicationId);
  const RunResult run = publisher.run({applicationId, "{\"iconId\":\"\xFF\"} \xC3", "t1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(notifications, Strings{applicationId});
  EXPECT_EQ(stored(applicationId, projectionKey), "{\"iconId\":\"\xEF\xBF\xBD\"} \xEF\xBF\xBD");
}

TEST(PublisherProcessTest, UnwritableDefaultsExitOneAndAnnounceNothing) {
  struct Case {
    std::string name;
    std::string applicationId;
    bool configUnderAFile;
  };
  const Case cases[] = {
      {"config folder under a regular file", "com.korvo.app", true},
      {"suite name that is a path", "../com.korvo.app", false},
      {"empty suite name", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Publisher publisher(SkyLight::kPresent);
    if (c.configUnderAFile) {
      const fs::path file = fs::path(publisher.dirs().root()) / "not-a-folder";
      std::ofstream(file) << "x";
      // Restored by the isolated folders when the case ends.
      ::setenv("XDG_CONFIG_HOME", (file / "config").c_str(), 1);
    }
    const Strings& notifications = publisher.observe(c.applicationId);
    const RunResult run = publisher.run({c.applicationId, kProjection, "t1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(notifications, Strings{});
    EXPECT_EQ(recordedSkyLightCalls(), Strings{});
  }
}

// The program as built, not a copy: the build tree lays it out beside our libraries as
// the app's folder does, so it finds the icon appearance class there too.
TEST(PublisherProcessTest, TheBuiltProgramFindsTheSystemClassBesideItself) {
  platform::testing::IsolatedUserDirs dirs;
  korvo::testing::ChildProcess program(PUBLISHER_PATH, {freshApplicationId(), kProjection, "t1"});
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(recordedSkyLightCalls(), (Strings{"fetch", "save"}));
}

}  // namespace
}  // namespace korvo::icon_projection
