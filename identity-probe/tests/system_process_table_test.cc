/*
 * Checks SystemProcessTable, which judges a pid by its executable file and its parent. program_of
 * gives THIS_ONE when the pid runs the very file the reference runs (the pid given to the
 * constructor, or this process by default), ANOTHER for any other file, and NONE for a zombie or a
 * reaped pid. parent_of gives the parent pid, or nothing once the process is reaped.
 */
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
using Program = ProcessTable::Program;
namespace fs = std::filesystem;

// Hard and symbolic links reach the same file and count; a copy, even under the same name, does
// not.
TEST(HostsenseSystemProcessTable, ThisProgramIsTheVeryExecutableFileNotItsName) {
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
    Program program;
  } cases[] = {
      {"another process of the file", program, Program::THIS_ONE},
      {"the file under a second name", folder.path() / "second_name", Program::THIS_ONE},
      {"through a symbolic link", folder.path() / "link", Program::THIS_ONE},
      {"a copy of the file under the same name", folder.path() / "elsewhere" / "hostsense", Program::ANOTHER},
      {"the file it was copied from", "/bin/sleep", Program::ANOTHER},
  };
  for (const auto& c : cases) {
    ChildProcess process(c.executable.string(), {"30"});
    EXPECT_EQ(table.program_of(process.pid()), c.program) << c.name;
  }
  EXPECT_EQ(table.program_of(reference.pid()), Program::THIS_ONE);
  // A table built on reference's pid judges this test process another program, and a default table
  // the reverse.
  EXPECT_EQ(table.program_of(::getpid()), Program::ANOTHER);
  EXPECT_EQ(SystemProcessTable().program_of(::getpid()), Program::THIS_ONE);
  EXPECT_EQ(SystemProcessTable().program_of(reference.pid()), Program::ANOTHER);
}

TEST(HostsenseSystemProcessTable, LiveZombieAndReapedProcesses) {
  const TempDir folder;
  // A command name that looks like the fields after it.
  const fs::path odd_name = folder.path() / ") R 1 (x";
  // The name carries a decoy parent of 1; parent_of must still give this process.
  fs::create_symlink("/bin/sleep", odd_name);
  const SystemProcessTable table;
  ChildProcess odd(odd_name.string(), {"30"});
  EXPECT_EQ(table.parent_of(odd.pid()), ::getpid());
  EXPECT_EQ(table.program_of(odd.pid()), Program::ANOTHER);

  ChildProcess quick("/bin/true", {});
  const pid_t zombie = quick.pid();
  siginfo_t ended{};
  // WNOWAIT waits for the exit but leaves the child unreaped, so it is a zombie for the two checks
  // below.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(table.parent_of(zombie), ::getpid()) << "a zombie";
  EXPECT_EQ(table.program_of(zombie), Program::NONE) << "a zombie";
  // Reaps the child, after which its pid has no parent in the table.
  quick.wait();
  EXPECT_EQ(table.parent_of(zombie), std::nullopt) << "reaped";
  EXPECT_EQ(table.program_of(zombie), Program::NONE) << "reaped";
}

}  // namespace
}  // namespace korvo::hostsense
