/*
 * Plays the input server for tests. One thread polls the listening socket, a wake eventfd and
 * every client, then decodes and answers their add and remove requests. Meanwhile, test threads
 * configure it, wait on its condition variable and push events out. All shared state sits under
 * mutex_, and methods ending in Locked expect the caller to hold it. changed_ is notified after
 * every poll round and after every answer, which is what the wait methods rely on.
 */
#include "platform/event_monitors/testing/input_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/event_monitors/input_message.h"
#include "platform/event_monitors/input_socket.h"
#include "platform/runtime_dirs/local_socket.h"
#include "platform/runtime_dirs/peer_credentials.h"

namespace korvo::platform::testing {
namespace {

// Writes the same lower-case form as the encoder, e.g. 4096 as "0x1000", so the strings in
// requests_ match what tests compare against.
std::string hexMask(std::uint64_t mask) {
  std::ostringstream text;
  text << "0x" << std::hex << mask;
  return text.str();
}

}  // namespace

InputServer::InputServer() {
  auto path = inputServerSocketPath(true);
  // On any setup failure the thread is never started and listening() stays false.
  if (!path) return;
  path_ = *path;
  if (auto bound = listenOnLocalSocket(path_)) listener_ = std::move(bound).value();
  // The eventfd is what lets the destructor interrupt the poll in serve, which otherwise waits
  // with no timeout.
  wake_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  // Without a wake descriptor the thread could not be stopped, so the server gives up listening as
  // well.
  if (!listening() || wake_.get() < 0) {
    listener_.reset();
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

InputServer::~InputServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that serve sees it both before building its poll set and right after
    // poll returns.
    quitting_ = true;
  }
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // Any nonzero count makes the eventfd readable and ends the poll.
    [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
  // The socket file is removed only by a server that managed to bind it.
  if (listening()) ::unlink(path_.c_str());
}

void InputServer::refuseMonitorsFor(EventType type) {
  std::lock_guard lock(mutex_);
  refusedMask_ |= eventMaskOf(type);
}

void InputServer::holdAnswers(bool hold) {
  std::lock_guard lock(mutex_);
  holding_ = hold;
  // Letting go answers each held request in arrival order. A request whose client has left
  // meanwhile finds no client and is dropped.
  while (!holding_ && !held_.empty()) {
    const HeldRequest request = held_.front();
    held_.pop_front();
    if (Client* client = clientLocked(request.fd)) answerLocked(*client, request.mask);
  }
}

bool InputServer::waitForHeldAnswers(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return held_.size() >= count; });
}

bool InputServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Returns a copy, so the caller can keep it while the server thread keeps appending.
std::vector<std::string> InputServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool InputServer::waitForInstalledMonitors(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t installed = 0;
    for (const Client& client : clients_) installed += client.monitors.size();
    return installed >= count;
  });
}

bool InputServer::waitUntilClientsLeft(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return clients_.empty(); });
}

// A client counts once no matter how many of its monitors take the type, and only if the record
// went out without blocking.
std::size_t InputServer::send(const Event& event) {
  const std::string record = encodeInputMessage(inputEventMessageOf(event));
  std::lock_guard lock(mutex_);
  std::size_t reached = 0;
  for (const Client& client : clients_) {
    const bool takes = std::ranges::any_of(
        client.monitors, [&](const auto& monitor) { return (monitor.second & eventMaskOf(event.type)) != 0; });
    if (takes && sendInputRecord(client.fd.get(), record)) ++reached;
  }
  return reached;
}

void InputServer::serve() {
  for (;;) {
    // Slots 0 and 1 are the wake descriptor and the listener, and clients follow from slot 2. The
    // set is rebuilt each round because clients come and go.
    std::vector<pollfd> fds{{wake_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
    {
      std::lock_guard lock(mutex_);
      if (quitting_) return;
      for (const Client& client : clients_) fds.push_back({client.fd.get(), POLLIN, 0});
    }
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    std::lock_guard lock(mutex_);
    if (quitting_) return;
    if (fds[1].revents != 0) acceptLocked();
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      // Clients are found again by descriptor, because clients_ may have changed while poll ran
      // without the lock.
      if (Client* client = clientLocked(fds[i].fd)) readLocked(*client);
    }
    // Clients whose peer closed were reset in readLocked; they are removed here, after the loop
    // over the slots has finished.
    std::erase_if(clients_, [](const Client& client) { return client.fd.get() < 0; });
    changed_.notify_all();
  }
}

void InputServer::acceptLocked() {
  for (;;) {
    // Keeps accepting until accept4 yields no descriptor; a peer of another user is not kept.
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd.get() < 0) return;
    if (connectedPeerIsOurUser(fd.get())) clients_.push_back({std::move(fd), {}});
  }
}

// Drains every waiting record. Undecodable records, including the empty text for an overlong one,
// are skipped, and decoded answers or events from a client are ignored.
void InputServer::readLocked(Client& client) {
  for (;;) {
    bool closed = false;
    const auto record = receiveInputRecord(client.fd.get(), closed);
    if (closed) {
      client.fd.reset();  // its monitors go with it
      // Clearing the map stops waitForInstalledMonitors from counting the monitors of a closed
      // client that serve has not erased yet.
      client.monitors.clear();
      return;
    }
    if (!record) return;
    const auto message = decodeInputMessage(*record);
    if (!message) continue;
    if (const auto* add = std::get_if<AddMonitorRequest>(&*message)) {
      if (holding_) {
        held_.push_back({client.fd.get(), add->mask});
      } else {
        answerLocked(client, add->mask);
      }
    } else if (const auto* remove = std::get_if<RemoveMonitorRequest>(&*message)) {
      // An unknown id is ignored and adds no entry to requests_.
      auto it = client.monitors.find(remove->id);
      if (it != client.monitors.end()) {
        requests_.push_back("remove " + hexMask(it->second));
        client.monitors.erase(it);
      }
    }
  }
}

void InputServer::answerLocked(Client& client, std::uint64_t mask) {
  // A mask sharing any bit with refusedMask_ is refused, e.g. 0x200000a once the test has refused
  // a type whose bit it holds.
  const bool refused = (mask & refusedMask_) != 0;
  requests_.push_back("add " + hexMask(mask) + (refused ? " refused" : " granted"));
  if (refused) {
    sendInputRecord(client.fd.get(), encodeInputMessage(MonitorRefused{}));
  } else {
    // Ids start at 1 and are shared across clients, so no two grants from one server carry the
    // same id.
    const std::uint64_t id = nextId_++;
    client.monitors.emplace(id, mask);
    sendInputRecord(client.fd.get(), encodeInputMessage(MonitorAdded{id}));
  }
  // Notified here too, because holdAnswers calls this outside serve's round.
  changed_.notify_all();
}

InputServer::Client* InputServer::clientLocked(int fd) {
  for (Client& client : clients_) {
    // A reset client holds a negative descriptor, and the fd >= 0 test keeps a lookup for a
    // negative value from matching it.
    if (client.fd.get() == fd && fd >= 0) return &client;
  }
  return nullptr;
}

}  // namespace korvo::platform::testing
