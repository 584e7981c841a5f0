// Test-only: the input server of the user's session, played by a test (or
// the walkthrough's scripted server). It listens at the runtime folder's
// input socket on a thread of its own, grants or refuses each monitor a
// client asks for, and hands out the events the test sends to the clients
// whose monitors take them. Its methods may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"
#include "platform/window_server/event.h"

namespace korvo::platform::testing {

class InputServer {
 public:
  static constexpr std::chrono::milliseconds kWait{10000};

  // Listens at once; listening() tells whether it could.
  InputServer();
  ~InputServer();
  InputServer(const InputServer&) = delete;
  InputServer& operator=(const InputServer&) = delete;

  bool listening() const { return listener_.get() >= 0; }

  // Refuses from now on every monitor whose mask takes `type`.
  void refuseMonitorsFor(EventType type);
  // While held, requests to add a monitor wait unanswered; letting go answers
  // them in the order they came.
  void holdAnswers(bool hold);
  // Waits until at least `count` requests wait for their answer.
  bool waitForHeldAnswers(std::size_t count, std::chrono::milliseconds timeout = kWait);

  // Waits until the requests seen, in the forms "add 0x1000 granted",
  // "add 0x400 refused" and "remove 0x1000", number at least `count`.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = kWait);
  std::vector<std::string> requests();
  // Waits until the monitors installed and not removed, over every client,
  // number at least `count`.
  bool waitForInstalledMonitors(std::size_t count, std::chrono::milliseconds timeout = kWait);

  // Waits until every client has gone, its last requests read.
  bool waitUntilClientsLeft(std::chrono::milliseconds timeout = kWait);

  // To every client with a monitor that takes the event's type; answers how
  // many got it.
  std::size_t send(const Event& event);

 private:
  struct Client {
    UniqueFd fd;
    std::map<std::uint64_t, std::uint64_t> monitors;  // id to mask
  };
  struct HeldRequest {
    int fd;
    std::uint64_t mask;
  };

  void serve();
  void acceptLocked();
  void readLocked(Client& client);
  void answerLocked(Client& client, std::uint64_t mask);
  Client* clientLocked(int fd);

  std::string path_;
  UniqueFd listener_;
  UniqueFd wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Client> clients_;
  std::deque<HeldRequest> held_;
  bool holding_ = false;
  bool quitting_ = false;
  std::uint64_t refusedMask_ = 0;
  std::uint64_t nextId_ = 1;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace korvo::platform::testing
