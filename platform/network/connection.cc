/*
 * Drives a Connection from start() through its states on the serial queue. begin() checks local
 * network access and asks network_state where the connection goes; connectSocket() starts a
 * non-blocking TCP connect; onWritable() reads its outcome once the socket turns writable;
 * settle() maps that outcome to ready, waiting or failed. Every state goes out through deliver()
 * to the handler current at that moment. Callbacks on the queue and run loop capture a weak
 * reference, so a connection already gone when they run is skipped.
 */
#include "platform/network/connection.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/network/local_network_policy.h"
#include "platform/network/network_state.h"

namespace korvo::platform {

std::shared_ptr<Connection> Connection::create(Host host, std::uint16_t port) {
  return std::make_shared<Connection>(Token{}, std::move(host), port);
}

Connection::Connection(Token, Host host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

Connection::~Connection() {
  // writable_ is set only after start(), so queue_ is non-null whenever a watch is removed here.
  if (writable_ != SourceId::kNoSource) queue_->runLoop().removeSource(writable_);
}

// Every entry from the queue holds the connection strongly: a state handler
// may drop its owner's last reference while it runs.
void Connection::start(SerialQueue& queue) {
  queue_ = &queue;
  queue.async([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->begin();
  });
}

void Connection::cancel() {
  // Repeat calls do nothing, so kCancelled is queued at most once.
  if (cancelled_) return;
  cancelled_ = true;
  if (writable_ != SourceId::kNoSource) queue_->runLoop().removeSource(writable_);
  writable_ = SourceId::kNoSource;
  socket_.reset();
  // Never started: there is no queue to deliver kCancelled on, so nothing follows.
  if (queue_ == nullptr) return;
  queue_->async([weak = weak_from_this()] {
    // Delivered later on the queue, not inside cancel(); skipped if the connection is gone by
    // then.
    if (auto self = weak.lock()) self->deliver({ConnectionState::kCancelled});
  });
}

void Connection::begin() {
  // cancel() may run before this queued entry or inside the kPreparing handler, so the flag is
  // checked both before and after that delivery.
  if (cancelled_) return;
  deliver({ConnectionState::kPreparing});
  if (cancelled_) return;
  if (!localNetworkAccessAllowed(host_)) {
    // Denied local network access leaves the connection waiting with EPERM, and a path that gives
    // the reason, not failed.
    path_ = NetworkPath{PathStatus::kUnsatisfied, UnsatisfiedReason::kLocalNetworkDenied};
    deliver({ConnectionState::kWaiting, EPERM});
    return;
  }
  // Past the policy check the path is reset to a default NetworkPath, so currentPath() answers
  // something from here on.
  path_ = NetworkPath{};
  switch (network_state::routeConnection(host_, port_)) {
    case network_state::Route::kSocket:
      connectSocket();
      return;
    case network_state::Route::kDiverted:
      return;  // stays preparing: nothing answers a diverted connection
    case network_state::Route::kRefused:
      deliver({ConnectionState::kFailed, EACCES});
      return;
  }
}

void Connection::connectSocket() {
  const auto address = host_.socketAddress(port_);
  if (!address) {
    deliver({ConnectionState::kFailed, EINVAL});
    return;
  }
  socket_ = UniqueFd(::socket(address->ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket_.get() < 0) {
    deliver({ConnectionState::kFailed, errno});
    return;
  }
  // socketAddress makes only IPv4 and IPv6 addresses, so anything not AF_INET gets the
  // sockaddr_in6 length.
  const socklen_t length =
      address->ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  // A non-blocking connect that completes at once settles now; EINPROGRESS means the outcome comes
  // later, when the socket turns writable.
  if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&*address), length) == 0) {
    settle(0);
    return;
  }
  if (errno != EINPROGRESS) {
    settle(errno);
    return;
  }
  writable_ = queue_->runLoop().addFileDescriptorSource(
      socket_.get(),
      [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->onWritable();
      },
      FdInterest::kWritable);
  // If the run loop cannot take the watch, ENOMEM settles the connection as failed instead of
  // leaving it preparing.
  if (writable_ == SourceId::kNoSource) settle(ENOMEM);
}

void Connection::onWritable() {
  // Removed before SO_ERROR is read, so the watch fires only once.
  queue_->runLoop().removeSource(writable_);
  writable_ = SourceId::kNoSource;
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR holds the connect's result: 0 on success, else its errno; if getsockopt itself fails,
  // its own errno is used instead.
  if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  settle(error);
}

// Like the platform's framework, a refused or unreachable destination leaves
// the connection waiting for better conditions rather than failed.
void Connection::settle(int error) {
  if (error == 0) {
    deliver({ConnectionState::kReady});
    return;
  }
  // Every error closes the socket, whether the connection then waits or fails.
  socket_.reset();
  // For example ECONNREFUSED from a closed port gives kWaiting with that errno, while
  // EADDRNOTAVAIL falls to the default and gives kFailed.
  switch (error) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
      deliver({ConnectionState::kWaiting, error});
      return;
    default:
      deliver({ConnectionState::kFailed, error});
  }
}

void Connection::deliver(ConnectionEvent event) {
  // With no handler set, an event is dropped, not kept for later.
  if (!handler_) return;
  const StateHandler handler = handler_;  // the handler may replace itself
  handler(event);
}

}  // namespace korvo::platform
