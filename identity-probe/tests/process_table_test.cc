#include "identity-probe/process_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace korvo::hostsense {
namespace {

// Processes by id: which run hostsense, their parents, which have ended.
class TableOf : public ProcessTable {
 public:
  std::set<pid_t> hostsense;
  std::map<pid_t, pid_t> parents;
  std::set<pid_t> ended;

  bool runs_this_program(pid_t pid) const override { return hostsense.count(pid) != 0; }
  std::optional<pid_t> parent_of(pid_t pid) const override {
    const auto parent = parents.find(pid);
    if (parent == parents.end()) return std::nullopt;
    return parent->second;
  }
  bool has_ended(pid_t pid) const override { return ended.count(pid) != 0; }
};

TEST(HostsenseProcessTable, OnlyHostsenseRunsTheirToolsAndEndedProcessesAreLeftOut) {
  enum : pid_t { INIT = 1, APP = 10, RUN = 20, OTHER_RUN = 30, TOOL = 21, OTHER_TOOL = 31, SHELL = 40, GUEST = 41,
                 GRANDCHILD = 50, ENDED = 60, UNREADABLE = 70 };
  TableOf table;
  table.hostsense = {RUN, OTHER_RUN};
  table.parents = {{APP, INIT}, {RUN, APP}, {OTHER_RUN, APP}, {TOOL, RUN}, {OTHER_TOOL, OTHER_RUN},
                   {SHELL, INIT}, {GUEST, SHELL}, {GRANDCHILD, TOOL}};
  table.ended = {ENDED};
  const struct {
    const char* name;
    pid_t pid;
    bool left_out;
  } cases[] = {
      {"this run", RUN, true},
      {"another run", OTHER_RUN, true},
      {"a tool of this run", TOOL, true},
      {"a tool of another run", OTHER_TOOL, true},
      {"ended since it was listed", ENDED, true},
      {"the app that started the runs", APP, false},
      {"a process of init", INIT, false},
      {"a guest's process under a shell", GUEST, false},
      {"a process a tool started", GRANDCHILD, false},
      {"there, but its parent unknown", UNREADABLE, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_hostsense_or_gone(c.pid, table), c.left_out) << c.name;
}

}  // namespace
}  // namespace korvo::hostsense
