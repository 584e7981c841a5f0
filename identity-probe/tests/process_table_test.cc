/*
 * Tests is_hostsense_or_gone against fake process tables. It returns true for runs of this
 * program, for their direct children and for processes that no longer have a program, and false
 * for the other cases shown. A process that ends between its two lookups is also counted as gone.
 */
#include "identity-probe/process_table.h"

#include <gtest/gtest.h>

#include <map>

namespace korvo::hostsense {
namespace {

using Program = ProcessTable::Program;

// Processes by id: their programs (NONE when not listed) and parents.
class TableOf : public ProcessTable {
 public:
  std::map<pid_t, Program> programs;
  std::map<pid_t, pid_t> parents;

  // An id missing from programs reads as NONE, the same as an ended process.
  Program program_of(pid_t pid) const override {
    const auto program = programs.find(pid);
    return program == programs.end() ? Program::NONE : program->second;
  }
  // No entry means no parent is known, as for INIT or ENDED.
  std::optional<pid_t> parent_of(pid_t pid) const override {
    const auto parent = parents.find(pid);
    if (parent == parents.end()) return std::nullopt;
    return parent->second;
  }
};

// Only a direct child of THIS_ONE counts, so GRANDCHILD, whose parent is a tool, stays in. HIDDEN
// processes and ANOTHER with no known parent are kept, while ENDED_RUN, which has a parent but no
// program, is left out.
TEST(HostsenseProcessTable, OnlyHostsenseRunsTheirToolsAndEndedProcessesAreLeftOut) {
  enum : pid_t {
    INIT = 1, APP = 10, RUN = 20, TOOL = 21, OTHER_RUN = 30, OTHER_TOOL = 31, ENDED_RUN = 32, SHELL = 40,
    GUEST = 41, ROOT_GUEST = 42, GRANDCHILD = 50, ENDED = 60, NO_PARENT = 70,
  };
  TableOf table;
  table.programs = {{INIT, Program::HIDDEN},     {APP, Program::ANOTHER},  {RUN, Program::THIS_ONE},
                    {TOOL, Program::ANOTHER},    {OTHER_RUN, Program::THIS_ONE}, {OTHER_TOOL, Program::ANOTHER},
                    {SHELL, Program::ANOTHER},   {GUEST, Program::ANOTHER}, {ROOT_GUEST, Program::HIDDEN},
                    {GRANDCHILD, Program::ANOTHER}, {NO_PARENT, Program::ANOTHER}};
  table.parents = {{APP, INIT},          {RUN, APP},   {TOOL, RUN},     {OTHER_RUN, APP},
                   {OTHER_TOOL, OTHER_RUN}, {ENDED_RUN, APP}, {SHELL, INIT}, {GUEST, SHELL},
                   {ROOT_GUEST, INIT},   {GRANDCHILD, TOOL}};
  const struct {
    const char* name;
    pid_t pid;
    bool left_out;
  } cases[] = {
      {"this run", RUN, true},
      {"another run", OTHER_RUN, true},
      {"a tool of this run", TOOL, true},
      {"a tool of another run", OTHER_TOOL, true},
      {"a run that ended, its zombie not yet reaped by the app", ENDED_RUN, true},
      {"ended since it was listed", ENDED, true},
      {"the app that started the runs", APP, false},
      {"a process of init", INIT, false},
      {"a guest's process under a shell", GUEST, false},
      {"another user's process", ROOT_GUEST, false},
      {"a process a tool started", GRANDCHILD, false},
      {"there, but its parent unknown", NO_PARENT, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_hostsense_or_gone(c.pid, table), c.left_out) << c.name;
}

// The process ends between the questions: after its program was read, before its parent was.
TEST(HostsenseProcessTable, AProcessThatEndsWhileAskedAboutIsLeftOut) {
  class Ending : public ProcessTable {
   public:
    // Reads ANOTHER until parent_of has run and NONE after, so a second program lookup sees the
    // process gone.
    Program program_of(pid_t) const override { return ended_ ? Program::NONE : Program::ANOTHER; }
    std::optional<pid_t> parent_of(pid_t) const override {
      ended_ = true;
      return std::nullopt;
    }

   private:
    mutable bool ended_ = false;
  };
  // With no parent found, this would match the NO_PARENT case and give false. A result of true
  // shows the program is read again after the parent lookup fails.
  EXPECT_TRUE(is_hostsense_or_gone(5, Ending()));
}

}  // namespace
}  // namespace korvo::hostsense
