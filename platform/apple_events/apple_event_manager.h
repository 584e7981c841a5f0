// The receiving side of Apple events: this process's handlers by event class
// and id, and the socket other processes of this user send events to. An
// event arrives with the send rights of its port descriptors taken into this
// process's port name space (they stay there for the handler to use or
// deallocate; without a handler they go at once); the handler fills the reply, or leaves the event unanswered
// and the sender waits until its timeout. Main thread: handlers run on the
// loop the manager listens on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "common/unique_fd.h"
#include "platform/apple_events/apple_event_descriptor.h"
#include "platform/runloop/run_loop.h"
#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

class AppleEventManager {
 public:
  // True to send `reply`, false to leave the event unanswered.
  using Handler = std::function<bool(const NSAppleEventDescriptor& event, NSAppleEventDescriptor& reply)>;

  static AppleEventManager& shared();

  void setEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler);
  void removeEventHandler(FourCharCode eventClass, FourCharCode eventID);

  // Takes events on `loop` from now on, replacing a socket a dead process
  // with this id left behind. An event without a handler is answered with
  // errAEEventNotHandled. While this process has no descriptor left for
  // another event, events wait in the socket's backlog.
  std::optional<FsError> listen(RunLoop& loop = RunLoop::main());
  // Takes no more events; those waiting for an answer are dropped.
  void stop();

 private:
  AppleEventManager() = default;
  void watchListening();
  // Stops watching the listening socket for a moment.
  void pauseAccepting();
  void acceptAvailable();
  void readEvent(int connection);
  void dropConnection(int connection);

  std::map<std::pair<FourCharCode, FourCharCode>, Handler> handlers_;
  RunLoop* loop_ = nullptr;
  UniqueFd listening_;
  std::string path_;
  SourceId listeningSource_ = SourceId::kNoSource;
  std::optional<TimerId> acceptRetry_;
  struct Connection {
    UniqueFd socket;
    SourceId source = SourceId::kNoSource;
    bool tookEvent = false;
  };
  std::map<int, Connection> connections_;
};

}  // namespace korvo::platform
