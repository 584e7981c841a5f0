// An outgoing TCP connection with the states a network framework reports:
// preparing, then ready, waiting (for better conditions) or failed, and
// cancelled. Used by the reachability probe; configured on one thread, then
// after start() every call and every state event happens on the given queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/unique_fd.h"
#include "platform/network/host.h"
#include "platform/network/path.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/serial_queue.h"

namespace korvo::platform {

enum class ConnectionState { kSetup, kPreparing, kWaiting, kReady, kFailed, kCancelled };

struct ConnectionEvent {
  ConnectionState state;
  int error = 0;  // errno-style cause of kWaiting and kFailed
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using StateHandler = std::function<void(ConnectionEvent)>;

  // Default TCP parameters. Nothing happens before start().
  static std::shared_ptr<Connection> create(Host host, std::uint16_t port);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // An empty handler removes it: no event is delivered after that.
  void setStateHandler(StateHandler handler) { handler_ = std::move(handler); }
  // States arrive on `queue`, never inside this call. The queue must outlive
  // the connection's start.
  void start(SerialQueue& queue);
  // Closes the socket; kCancelled follows on the queue (when a handler is set).
  void cancel();
  // Nothing until the connection has looked for a path.
  std::optional<NetworkPath> currentPath() const { return path_; }

 private:
  struct Token {};

 public:
  Connection(Token, Host host, std::uint16_t port);

 private:
  void begin();
  void connectSocket();
  void onWritable();
  void settle(int error);
  void deliver(ConnectionEvent event);

  Host host_;
  std::uint16_t port_;
  SerialQueue* queue_ = nullptr;
  StateHandler handler_;
  std::optional<NetworkPath> path_;
  UniqueFd socket_;
  SourceId writable_ = SourceId::kNoSource;
  bool cancelled_ = false;
};

}  // namespace korvo::platform
