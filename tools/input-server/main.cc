// input-server: plays the session's input server for a monitor program it
// starts, following a script read from standard input, one command a line:
//   start              start the program (it connects to this server)
//   refuse <type>      refuse monitors taking events of <type>: flagsChanged,
//                      keyDown or mouseDown
//   monitors <n>       wait until the program has <n> monitors installed
//   read               wait for the program's next output line and print it
//   press <key>, release <key>, click
//                      play a key (CommandLeft, A, ...) or a left click on the
//                      simulated keyboard and send the event
//   signal <TERM|INT>  signal the program
//   wait               wait for its end and print what it wrote that was not
//                      read yet, its status, its standard error and the
//                      monitor requests this server saw
// Prints what happens on standard output; exits 1 at the first command that
// fails. A test and walkthrough tool, not a deliverable.
// Usage: input-server PROGRAM [ARGUMENT...] < SCRIPT
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/child_process.h"
#include "common/testing/temp_dir.h"
#include "platform/event_monitors/testing/input_server.h"
#include "platform/window_server/testing/simulated_keyboard.h"

namespace {

using korvo::platform::EventType;
using korvo::platform::testing::InputServer;
using korvo::platform::testing::keyNamed;
using korvo::platform::testing::SimulatedKeyboard;
using korvo::testing::ChildOutput;
using korvo::testing::ChildProcess;

const std::map<std::string, EventType> kRefusable = {
    {"flagsChanged", EventType::kFlagsChanged},
    {"keyDown", EventType::kKeyDown},
    {"mouseDown", EventType::kLeftMouseDown},
};

class Session {
 public:
  Session(std::vector<std::string> command) : command_(std::move(command)) {}

  bool listening() const { return server_.listening(); }

  // One script line; false when it failed.
  bool run(const std::string& line) {
    std::istringstream words(line);
    std::string verb, argument;
    words >> verb >> argument;
    if (verb.empty() || verb.starts_with('#')) return true;
    if (verb == "start") return start();
    if (verb == "refuse" && kRefusable.contains(argument)) {
      server_.refuseMonitorsFor(kRefusable.at(argument));
      std::cout << "server: refusing " << argument << " monitors\n";
      return true;
    }
    if (verb == "monitors") {
      std::size_t count = 0;
      const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), count);
      return error == std::errc() && end == argument.data() + argument.size() &&
             server_.waitForInstalledMonitors(count);
    }
    if (verb == "read") return readLine();
    if (verb == "press" || verb == "release") return play(verb, argument);
    if (verb == "click") return send(keyboard_.click(EventType::kLeftMouseDown), "click");
    if (verb == "signal" && program_ && (argument == "TERM" || argument == "INT")) {
      std::cout << "server: SIG" << argument << " to the program\n";
      return ::kill(program_->pid(), argument == "TERM" ? SIGTERM : SIGINT) == 0;
    }
    if (verb == "wait" && program_) return wait();
    std::cerr << "input-server: cannot do \"" << line << "\"\n";
    return false;
  }

 private:
  bool start() {
    std::vector<std::string> arguments(command_.begin() + 1, command_.end());
    ChildOutput output = ChildOutput::piped();
    output.stderrFile = (errors_.path() / "stderr").string();
    program_.emplace(command_[0], arguments, output);
    return program_->started();
  }

  bool readLine() {
    if (!program_) return false;
    const std::string line = program_->readLine();
    std::cout << "program: " << line << "\n" << std::flush;
    return !line.empty();
  }

  bool play(const std::string& verb, const std::string& name) {
    const auto key = keyNamed(name);
    if (!key) return false;
    if (verb == "press") return send(keyboard_.press(*key), "press " + name);
    const auto event = keyboard_.release(*key);
    return event && send(*event, "release " + name);
  }

  bool send(const korvo::platform::Event& event, const std::string& what) {
    std::cout << "keyboard: " << what << "\n";
    server_.send(event);  // a program may rightly monitor none of it
    return true;
  }

  bool wait() {
    const int status = program_->wait();
    for (std::string line; !(line = program_->readLine()).empty();) std::cout << "program: " << line << "\n";
    std::cout << "program: exit status " << status << "\n";
    std::ifstream errors(errors_.path() / "stderr");
    for (std::string line; std::getline(errors, line);) std::cout << "program stderr: " << line << "\n";
    server_.waitUntilClientsLeft();  // their last requests are read by then
    for (const std::string& request : server_.requests()) std::cout << "server: " << request << "\n";
    return true;
  }

  std::vector<std::string> command_;
  InputServer server_;
  SimulatedKeyboard keyboard_;
  korvo::testing::TempDir errors_;
  std::optional<ChildProcess> program_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: input-server PROGRAM [ARGUMENT...] < SCRIPT\n";
    return 2;
  }
  Session session(std::vector<std::string>(argv + 1, argv + argc));
  if (!session.listening()) {
    std::cerr << "input-server: cannot listen in the runtime folder\n";
    return 1;
  }
  for (std::string line; std::getline(std::cin, line);) {
    if (!session.run(line)) return 1;
  }
  return 0;
}
