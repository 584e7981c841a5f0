#include "identity-probe/system_process_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "common/testing/child_process.h"
#include "common/testing/temp_dir.h"

namespace korvo::hostsense {
namespace {

using korvo::testing::ChildProcess;
using korvo::testing::TempDir;
namespace fs = std::filesystem;

TEST(HostsenseSystemProcessTable, HostsenseIsTheVeryExecutableFileNotItsName) {
  const TempDir folder;
  const fs::path program = folder.path() / "hostsense";
  fs::copy_file("/bin/sleep", program);
  fs::create_hard_link(program, folder.path() / "second_name");
  fs::create_symlink(program, folder.path() / "link");
  fs::create_directory(folder.path() / "elsewhere");
  fs::copy_file(program, folder.path() / "elsewhere" / "hostsense");
  ChildProcess reference(program.string(), {"30"});
  const SystemProcessTable table(reference.pid());
  const struct {
    const char* name;
    fs::path executable;
    bool runs_it;
  } cases[] = {
      {"another process of the file", program, true},
      {"the file under a second name", folder.path() / "second_name", true},
      {"through a symbolic link", folder.path() / "link", true},
      {"a copy of the file under the same name", folder.path() / "elsewhere" / "hostsense", false},
      {"the file it was copied from", "/bin/sleep", false},
  };
  for (const auto& c : cases) {
    ChildProcess process(c.executable.string(), {"30"});
    EXPECT_EQ(table.runs_this_program(process.pid()), c.runs_it) << c.name;
  }
  EXPECT_TRUE(table.runs_this_program(reference.pid()));
  EXPECT_FALSE(table.runs_this_program(::getpid()));
  EXPECT_TRUE(SystemProcessTable().runs_this_program(::getpid()));
  EXPECT_FALSE(SystemProcessTable().runs_this_program(reference.pid()));
}

TEST(HostsenseSystemProcessTable, ParentsOfLiveZombieAndEndedProcesses) {
  const TempDir folder;
  // A command name that looks like the fields after it.
  const fs::path odd_name = folder.path() / ") R 1 (x";
  fs::create_symlink("/bin/sleep", odd_name);
  const SystemProcessTable table;
  ChildProcess odd(odd_name.string(), {"30"});
  EXPECT_EQ(table.parent_of(odd.pid()), ::getpid());
  EXPECT_FALSE(table.has_ended(odd.pid()));

  ChildProcess quick("/bin/true", {});
  const pid_t zombie = quick.pid();
  siginfo_t ended{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(table.parent_of(zombie), ::getpid()) << "a zombie";
  EXPECT_FALSE(table.has_ended(zombie)) << "a zombie";
  quick.wait();
  EXPECT_EQ(table.parent_of(zombie), std::nullopt) << "reaped";
  EXPECT_TRUE(table.has_ended(zombie)) << "reaped";

  EXPECT_FALSE(table.has_ended(1));
  EXPECT_FALSE(table.has_ended(0));
}

}  // namespace
}  // namespace korvo::hostsense
