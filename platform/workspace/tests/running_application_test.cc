/*
 * Tests the registry end to end in isolated user directories. Some processes use real
 * registrations; others are /bin/sleep children whose records the tests write straight into the
 * folder. The fixture's ChildProcess list keeps those children running, and tests end a process by
 * dropping it from the list. Cases cover lookup by identifier and by id, ordering, stale and
 * malformed records, records kept while /proc cannot be asked, and activation.
 */
#include "platform/workspace/running_application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/testing/child_process.h"
#include "common/testing/few_descriptors.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"
#include "platform/workspace/application_registration.h"
#include "platform/workspace/process_status.h"

namespace korvo::platform {
namespace {

using korvo::testing::ChildProcess;

// children_ is declared after dirs_, so the children are destroyed before the isolated directories
// are torn down.
class RunningApplicationTest : public ::testing::Test {
 protected:
  // A process that runs until the test ends, registered as another
  // application would register itself.
  pid_t startApplication(const std::string& bundleIdentifier) {
    auto& child = children_.emplace_back("/bin/sleep", std::vector<std::string>{"60"});
    const pid_t process = child.pid();
    writeRecord(keyOf(process), applicationRecordText(bundleIdentifier));
    return process;
  }

  static ProcessKey keyOf(pid_t process) {
    const auto status = readProcessStatus(process);
    EXPECT_TRUE(status);
    // If the read fails, the key gets start time 0; the EXPECT_TRUE has already failed the test by
    // then.
    return {process, status ? status->startTicks : 0};
  }

  std::string recordPath(const ProcessKey& key) const { return *applicationRegistryFolder() + "/" + processKeyText(key); }

  void writeRecord(const ProcessKey& key, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, before the chmod.
    // Mode 0600 is owner-only; the 0644 case below shows a record others can write is not
    // believed.
    std::ofstream(recordPath(key)) << text;
    ::chmod(recordPath(key).c_str(), 0600);
  }

  static std::vector<pid_t> processesOf(const std::string& bundleIdentifier) {
    std::vector<pid_t> processes;
    for (const auto& application : RunningApplication::runningApplicationsWithBundleIdentifier(bundleIdentifier)) {
      processes.push_back(application.processIdentifier());
    }
    return processes;
  }

  testing::IsolatedUserDirs dirs_;
  std::vector<ChildProcess> children_;
};

TEST_F(RunningApplicationTest, ARegisteredProcessIsFoundUntilItsRegistrationGoes) {
  {
    // The registration lives only in this block, and its destructor unlinks the record. The checks
    // after the block depend on that.
    auto registration = ApplicationRegistration::registerCurrentProcess("com.korvo.computeruse");
    ASSERT_TRUE(registration) << registration.error().message();
    EXPECT_EQ(processesOf("com.korvo.computeruse"), std::vector<pid_t>{::getpid()});
    const auto byProcess = RunningApplication::runningApplicationWithProcessIdentifier(::getpid());
    ASSERT_TRUE(byProcess);
    EXPECT_EQ(byProcess->bundleIdentifier(), "com.korvo.computeruse");
    EXPECT_FALSE(byProcess->isTerminated());
    EXPECT_TRUE(processesOf("com.korvo.computeruse.dev").empty());
  }
  EXPECT_TRUE(processesOf("com.korvo.computeruse").empty());
  EXPECT_FALSE(RunningApplication::runningApplicationWithProcessIdentifier(::getpid()));
}

TEST_F(RunningApplicationTest, ARecordStaysWhileProcCannotTellWhetherItsProcessRuns) {
  const pid_t application = startApplication("com.korvo.computeruse");
  const std::string record = recordPath(keyOf(application));
  // Whichever step runs out: the folder's own listing, or the process's /proc entry.
  for (int left = 0; left < 4; ++left) {
    {
      // With 0 to 3 free descriptors, either opendir or the /proc open inside processLiveness
      // fails. Either way the result is not kGone, so the record must stay.
      const korvo::testing::FewDescriptorsLeft few(left);
      RunningApplication::runningApplicationsWithBundleIdentifier("com.korvo.computeruse");
    }
    EXPECT_EQ(::access(record.c_str(), F_OK), 0) << left << " descriptors left: the record of a live process went";
  }
  EXPECT_EQ(processesOf("com.korvo.computeruse"), std::vector<pid_t>{application}) << "found once descriptors are free";
}

TEST_F(RunningApplicationTest, RegistrationRefusesWhatIsNoBundleIdentifier) {
  // "../escape" holds a slash, which isBundleIdentifier refuses, so nothing is written.
  const auto registration = ApplicationRegistration::registerCurrentProcess("../escape");
  ASSERT_FALSE(registration);
  EXPECT_EQ(registration.error().code, EINVAL);
}

TEST_F(RunningApplicationTest, TheFirstLaunchedComesFirst) {
  const pid_t first = startApplication("com.korvo.computeruse");
  // Start times count in clock ticks: the second must start in a later one.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const pid_t second = startApplication("com.korvo.computeruse");
  // If both children started in one tick, the order would fall back to process id and prove
  // nothing.
  ASSERT_LT(keyOf(first).startTicks, keyOf(second).startTicks);
  // A child registered under another identifier must not appear in the list.
  startApplication("com.korvo.computeruse.dev");
  EXPECT_EQ(processesOf("com.korvo.computeruse"), (std::vector<pid_t>{first, second}));
}

TEST_F(RunningApplicationTest, RecordsOfProcessesThatAreGoneAreIgnoredAndCleared) {
  const pid_t live = startApplication("com.korvo.computeruse");
  ChildProcess ended("/bin/true", {});
  const pid_t endedProcess = ended.pid();
  // keyOf runs before wait() reaps the child, while the exited child is still a zombie with a stat
  // entry to read.
  const ProcessKey endedKey = keyOf(endedProcess);
  writeRecord(endedKey, applicationRecordText("com.korvo.computeruse"));
  ASSERT_EQ(ended.wait(), 0);
  // The live process's id with another start time: a record left by an
  // earlier process that had the same id.
  const ProcessKey reused{live, keyOf(live).startTicks + 1};
  writeRecord(reused, applicationRecordText("com.korvo.computeruse"));

  // This one lookup skips both stale records and unlinks them. The ended process is gone from
  // /proc, and the reused key carries the wrong start time.
  EXPECT_EQ(processesOf("com.korvo.computeruse"), std::vector<pid_t>{live});
  EXPECT_NE(::access(recordPath(endedKey).c_str(), F_OK), 0);
  EXPECT_NE(::access(recordPath(reused).c_str(), F_OK), 0);
  EXPECT_FALSE(RunningApplication::runningApplicationWithProcessIdentifier(endedProcess));
}

TEST_F(RunningApplicationTest, MalformedRecordsOfLiveProcessesAreIgnored) {
  const pid_t process = startApplication("com.korvo.computeruse");
  // Each text fails parseApplicationRecord: no newline, a slash, empty, and a second line.
  for (const char* text : {"com.korvo.computeruse", "com/korvo\n", "", "com.korvo.computeruse\nmore\n"}) {
    writeRecord(keyOf(process), text);
    EXPECT_TRUE(processesOf("com.korvo.computeruse").empty()) << text;
    EXPECT_FALSE(RunningApplication::runningApplicationWithProcessIdentifier(process)) << text;
  }
  // A record that others can write is not believed either.
  writeRecord(keyOf(process), applicationRecordText("com.korvo.computeruse"));
  ::chmod(recordPath(keyOf(process)).c_str(), 0644);
  EXPECT_TRUE(processesOf("com.korvo.computeruse").empty());
}

TEST_F(RunningApplicationTest, ActivationByProcessIdNamesTheFrontmostApplicationWhileItRuns) {
  // No frontmost record exists before the first activation.
  EXPECT_FALSE(frontmostActivation());
  const pid_t first = startApplication("com.korvo.computeruse");
  const pid_t second = startApplication("com.korvo.browser");
  const auto application = RunningApplication::runningApplicationWithProcessIdentifier(first);
  ASSERT_TRUE(application);
  ASSERT_TRUE(application->activateWithOptions(kActivateAllWindows));
  auto frontmost = frontmostActivation();
  ASSERT_TRUE(frontmost);
  EXPECT_EQ(frontmost->application.processIdentifier(), first);
  EXPECT_EQ(frontmost->application.bundleIdentifier(), "com.korvo.computeruse");
  EXPECT_EQ(frontmost->options, kActivateAllWindows);

  // Activating the second replaces the frontmost record in place.
  ASSERT_TRUE(RunningApplication::runningApplicationWithProcessIdentifier(second)->activateWithOptions(0));
  EXPECT_EQ(frontmostActivation()->application.processIdentifier(), second);

  children_.pop_back();  // the frontmost one ends
  // The frontmost record still names the ended process, but fromRecord finds it gone, so there is
  // no answer.
  EXPECT_FALSE(frontmostActivation());
  EXPECT_TRUE(application->activateWithOptions(0)) << "the first still runs";
  children_.clear();
  // Clearing the children ends the first application too. isTerminated now sees kGone, and
  // activation is refused before anything is written.
  EXPECT_TRUE(application->isTerminated());
  EXPECT_FALSE(application->activateWithOptions(kActivateAllWindows));
}

}  // namespace
}  // namespace korvo::platform
