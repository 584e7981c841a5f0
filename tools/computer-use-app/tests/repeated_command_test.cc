// "repeat COUNT LINE" as the stand-in app reads it: the line handled COUNT
// times, a quit among them ending the rest, and other lines passed through.
#include "tools/computer-use-app/repeated_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo::computer_use_app::testing {
namespace {

TEST(RepeatedCommand, HandsTheLineOnCountTimesAndStopsAtAQuit) {
  const struct {
    const char* line;
    std::vector<std::string> handled;
    bool goesOn;
  } cases[] = {
      {"repeat 3 publish p1 t 7 1 1", {"publish p1 t 7 1 1", "publish p1 t 7 1 1", "publish p1 t 7 1 1"}, true},
      {"repeat 0 cursor 1 2 1", {}, true},
      {"cursor 1 2 1", {"cursor 1 2 1"}, true},
      {"repeat 2 quit", {"quit"}, false},
      {"repeat x cursor 1 2 1", {}, true},
      {"repeat 3", {}, true},
      {"repeat -1 cursor 1 2 1", {}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> handled;
    const bool goesOn = handleRepeatedCommand(c.line, [&](std::string_view line) {
      handled.emplace_back(line);
      return line != "quit";
    });
    EXPECT_EQ(handled, c.handled) << c.line;
    EXPECT_EQ(goesOn, c.goesOn) << c.line;
  }
}

}  // namespace
}  // namespace korvo::computer_use_app::testing
