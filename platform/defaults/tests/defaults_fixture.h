// Shared by the defaults tests: isolated user folders, a suite name of the test's own
// (suite objects live as long as the process, which runs several tests), raw access
// to the suite file, and the writer helper as a second process.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/testing/child_process.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {

class DefaultsTest : public ::testing::Test {
 public:  // the case tables of the tests reach in through lambdas
  // Another suite of the same test for each `variant`.
  std::string suiteName(const std::string& variant = "") const {
    std::string name = std::string("com.korvo.test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name.append(".").append(std::to_string(run_));
    if (!variant.empty()) name.append(".").append(variant);
    return name;
  }
  std::string storeFolder() const { return dirs_.config() + "/korvo-defaults"; }
  std::string storePath(const std::string& suite) const { return storeFolder() + "/" + suite + ".json"; }

  static std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Writes the suite file directly, as a damaged or foreign store would look.
  void plantStore(const std::string& suite, const std::string& text) const {
    ::mkdir(dirs_.config().c_str(), 0700);
    ::mkdir(storeFolder().c_str(), 0700);
    std::ofstream(storePath(suite), std::ios::binary | std::ios::trunc) << text;
    ASSERT_EQ(::chmod(storePath(suite).c_str(), 0600), 0);
  }

  static korvo::testing::ChildProcess startWriter(const std::vector<std::string>& args) {
    korvo::testing::ChildProcess writer(KORVO_DEFAULTS_TEST_WRITER, args);
    EXPECT_TRUE(writer.started());
    return writer;
  }

  static int runWriter(const std::vector<std::string>& args) { return startWriter(args).wait(); }

  testing::IsolatedUserDirs dirs_;
  int run_ = next_run_++;  // tells repeated runs of a test in one process apart

 private:
  static inline int next_run_ = 0;
};

}  // namespace korvo::platform
