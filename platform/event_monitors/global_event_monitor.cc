#include "platform/event_monitors/global_event_monitor.h"

#include <poll.h>

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/event_monitors/input_message.h"
#include "platform/event_monitors/input_socket.h"
#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// This process's connection to the input server, made at the first add and
// dropped when the server goes; its events are read on the main loop.
class MonitorConnection {
 public:
  static MonitorConnection& shared() {
    // Leaked: a handler may end the process while the connection is in use.
    static auto* const connection = new MonitorConnection;
    return *connection;
  }

  std::optional<GlobalMonitor> add(std::uint64_t mask, GlobalMonitorHandler handler) {
    if (!connected() && !connect()) return std::nullopt;
    if (!sendInputRecord(fd_.get(), encodeInputMessage(AddMonitorRequest{mask}))) {
      drop();
      return std::nullopt;
    }
    const auto answer = awaitAnswer(Clock::now() + kMonitorAnswerWait);
    if (!pending_.empty()) RunLoop::main().post([this] { deliverPending(); });
    if (!answer) return std::nullopt;
    monitors_.emplace(*answer, Monitor{mask, std::make_shared<const GlobalMonitorHandler>(std::move(handler))});
    return GlobalMonitor{*answer};
  }

  void remove(GlobalMonitor monitor) {
    if (monitors_.erase(monitor.id) == 0 || !connected()) return;
    if (!sendInputRecord(fd_.get(), encodeInputMessage(RemoveMonitorRequest{monitor.id}))) drop();
  }

 private:
  struct Monitor {
    std::uint64_t mask;
    std::shared_ptr<const GlobalMonitorHandler> handler;
  };

  bool connected() const { return fd_.get() >= 0; }

  bool connect() {
    const auto path = inputServerSocketPath(false);
    if (!path) return false;
    auto fd = connectToInputServer(*path);
    if (!fd) return false;
    fd_ = std::move(*fd);
    source_ = RunLoop::main().addFileDescriptorSource(fd_.get(), [this] { readAvailable(); });
    if (source_ == SourceId::kNoSource) {
      fd_.reset();
      return false;
    }
    return true;
  }

  // The server's monitors went with the connection; a later add starts afresh.
  void drop() {
    RunLoop::main().removeSource(source_);
    source_ = SourceId::kNoSource;
    fd_.reset();
    monitors_.clear();
  }

  // Reads one record; false when there was none or the server went away.
  bool readOne(std::optional<InputMessage>& message) {
    bool closed = false;
    const auto record = receiveInputRecord(fd_.get(), closed);
    if (closed) drop();
    if (!record) return false;
    message = decodeInputMessage(*record);
    return true;
  }

  // The id the server gave, or nothing when it refused, went away or kept
  // silent until `deadline`. Events meanwhile wait in pending_.
  std::optional<std::uint64_t> awaitAnswer(Clock::time_point deadline) {
    while (connected()) {
      std::optional<InputMessage> message;
      if (!readOne(message)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (!connected() || left.count() <= 0) break;
        pollfd entry{fd_.get(), POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(left.count()));
        continue;
      }
      if (!message) continue;
      if (const auto* event = std::get_if<InputEventMessage>(&*message)) {
        pending_.push_back(eventOf(*event));
      } else if (const auto* added = std::get_if<MonitorAdded>(&*message)) {
        return added->id;
      } else if (std::holds_alternative<MonitorRefused>(*message)) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  void readAvailable() {
    std::optional<InputMessage> message;
    while (connected() && readOne(message)) {
      if (message) {
        if (const auto* event = std::get_if<InputEventMessage>(&*message)) pending_.push_back(eventOf(*event));
      }
      message.reset();
    }
    deliverPending();
  }

  // A handler may add or remove monitors: each event goes to the monitors
  // there were when it was handed out, as long as they are still there.
  void deliverPending() {
    while (!pending_.empty()) {
      const Event event = pending_.front();
      pending_.pop_front();
      std::vector<std::uint64_t> takers;
      for (const auto& [id, monitor] : monitors_) {
        if ((monitor.mask & eventMaskOf(event.type)) != 0) takers.push_back(id);
      }
      for (std::uint64_t id : takers) {
        auto it = monitors_.find(id);
        if (it == monitors_.end()) continue;
        const auto handler = it->second.handler;  // kept alive if the call removes it
        (*handler)(event);
      }
    }
  }

  UniqueFd fd_;
  SourceId source_ = SourceId::kNoSource;
  std::deque<Event> pending_;
  std::map<std::uint64_t, Monitor> monitors_;
};

}  // namespace

std::optional<GlobalMonitor> addGlobalMonitorForEvents(std::uint64_t mask, GlobalMonitorHandler handler) {
  return MonitorConnection::shared().add(mask, std::move(handler));
}

void removeMonitor(GlobalMonitor monitor) { MonitorConnection::shared().remove(monitor); }

}  // namespace korvo::platform
