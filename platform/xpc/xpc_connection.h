// An XPC connection between two processes, over a socket pair: one end made
// from a listener's endpoint, the other accepted by that listener. Each side
// exports an object for the calls of the other (checked against its
// exported interface before they reach it) and calls the other's through a
// proxy (checked against its remote interface); each reply goes back to its
// call once. Every message must come from this user and from one process,
// and with a peer requirement from that very process: anything else ends
// the connection. A resumed connection keeps itself until it is invalidated,
// by either side or by the peer's death, which runs the invalidation
// handler once; once invalidate() returns, nothing more of the peer's is
// delivered (a call being delivered at that moment still finishes). A peer
// busy for a while loses nothing: what its socket cannot take yet waits, in
// order, until it reads; one that stops reading for good ends the connection
// once some 32 MB wait. While the peer's calls that were taken and not
// answered yet hold some 4 MB, nothing more is read: the peer's messages
// wait in its socket and its send queue until answers make room. A call
// counts until answered, not until its answer has gone out, so two peers
// stopped by each other's calls both read again once they answer. A call
// that cannot be one message fails alone where it is made; a frame over the
// limit from the peer, which cannot be read whole to answer its call, ends
// the connection as other malformed messages do. Calls, replies and handlers
// run on the connection's own queue; the setters are called before resume(),
// the rest from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "platform/mach_port/mach_message.h"
#include "platform/runloop/serial_queue.h"
#include "platform/xpc/xpc_interface.h"
#include "platform/xpc/xpc_listener_endpoint.h"
#include "platform/xpc/xpc_object.h"

namespace korvo::platform {

class NSXPCConnection;

// The reply block of a call from the peer: the first call sends the values
// (when they are of the reply's declared types and fit in a message), later
// ones do nothing. Until it is called, or its last copy goes, the call counts
// against what the connection may take before it stops reading. Copies share
// that; callable from any thread.
class XpcReply {
 public:
  void operator()(XpcArray values) const;

 private:
  friend class NSXPCConnection;
  struct State {
    ~State();
    // True the first time: the call no longer waits for its answer.
    bool answer();

    std::weak_ptr<NSXPCConnection> connection;
    std::uint64_t sequence = 0;
    std::vector<XpcArgumentType> types;
    std::size_t cost = 0;
    std::atomic<bool> sent{false};
  };
  explicit XpcReply(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

// What a side exports: it receives only calls its exported interface
// declares, with arguments of the declared types.
class XpcExportedObject {
 public:
  virtual ~XpcExportedObject() = default;
  virtual void invoke(std::string_view selector, const XpcArray& arguments, XpcReply reply) = 0;
};

using XpcReplyHandler = std::function<void(const XpcArray& values)>;

// The peer's exported object as this side calls it. A call gets its reply
// values, or instead the proxy's error handler runs: for a call the remote
// interface does not declare, one that cannot be sent (not encodable, or
// over a message's limit: nothing of it goes and the connection stays), or
// one still waiting when the connection ends.
class XpcRemoteObjectProxy {
 public:
  void invoke(std::string_view selector, XpcArray arguments, XpcReplyHandler reply) const;

 private:
  friend class NSXPCConnection;
  XpcRemoteObjectProxy(std::shared_ptr<NSXPCConnection> connection, std::function<void()> errorHandler)
      : connection_(std::move(connection)), errorHandler_(std::move(errorHandler)) {}

  std::shared_ptr<NSXPCConnection> connection_;
  std::function<void()> errorHandler_;
};

class NSXPCConnection : public std::enable_shared_from_this<NSXPCConnection> {
 public:
  // A connection to the listener behind `endpoint`. One without an endpoint,
  // or whose listener is gone, is invalidated as soon as it is resumed; none
  // when the system has no descriptors or thread left for its queue.
  static std::shared_ptr<NSXPCConnection> initWithListenerEndpoint(const NSXPCListenerEndpoint& endpoint);
  ~NSXPCConnection();
  NSXPCConnection(const NSXPCConnection&) = delete;
  NSXPCConnection& operator=(const NSXPCConnection&) = delete;

  void setExportedInterface(std::shared_ptr<const NSXPCInterface> interface);
  void setExportedObject(std::shared_ptr<XpcExportedObject> object);
  void setRemoteObjectInterface(std::shared_ptr<const NSXPCInterface> interface);
  void setInvalidationHandler(std::function<void()> handler);
  // Only messages sent by `process` (of this user) are taken.
  void setPeerProcessRequirement(pid_t process);

  void resume();
  void invalidate();

  XpcRemoteObjectProxy remoteObjectProxyWithErrorHandler(std::function<void()> errorHandler);

  // The peer as its first message showed it; 0 before.
  pid_t processIdentifier() const;

 private:
  friend class NSXPCListener;
  friend class XpcReply;
  friend class XpcRemoteObjectProxy;

  enum class State { kSuspended, kResumed, kInvalidated };
  struct PendingCall {
    std::vector<XpcArgumentType> replyTypes;
    XpcReplyHandler reply;
    std::function<void()> error;
  };

  // The accepted end of a listener; none, as above, without its queue.
  static std::shared_ptr<NSXPCConnection> accepted(UniqueFd socket);
  static std::shared_ptr<NSXPCConnection> make(UniqueFd socket, std::shared_ptr<const UniqueFd> endpointRight,
                                               UniqueFd listenerEnd);
  NSXPCConnection(UniqueFd socket, std::shared_ptr<const UniqueFd> endpointRight, UniqueFd listenerEnd);

  void sendInvocation(std::string_view selector, XpcArray arguments, XpcReplyHandler reply,
                      std::function<void()> error);
  void sendReply(std::uint64_t sequence, XpcArray values);
  // Under mutex_: sends the message's bytes, or queues them behind those
  // waiting for the peer to read; false when the connection must end.
  bool sendLocked(std::string bytes);
  // Under mutex_: once resumed, watches the socket for room while anything waits.
  bool watchForRoomLocked();
  // Under mutex_: watches the socket for the peer's messages; false when
  // the loop refuses it.
  bool watchForMessagesLocked();
  // A call of the peer no longer waits for its answer: reading goes on
  // once those still waiting hold less than the bound. Any thread.
  void callAnswered(std::size_t cost);

  // On the queue.
  void startOnQueue();
  void readAvailable();
  void sendWaiting();
  bool invalidationRequested() const;
  // Stops watching for the peer's messages while its calls waiting for
  // answers hold the bound; answers whether it did.
  bool stopReadingAtBound();
  bool takeMessage(MachMessage message);
  bool takeCall(const XpcDictionary& message, std::size_t cost);
  bool takeReply(const XpcDictionary& message);
  void invalidateOnQueue();

  mutable std::mutex mutex_;
  State state_ = State::kSuspended;
  // Set by invalidate(): from then on no message of the peer is delivered.
  bool invalidating_ = false;
  UniqueFd socket_;
  // A connection made from an endpoint hands the listener its other end on resume.
  std::shared_ptr<const UniqueFd> endpointRight_;
  UniqueFd listenerEnd_;
  std::shared_ptr<const NSXPCInterface> exportedInterface_;
  std::shared_ptr<XpcExportedObject> exportedObject_;
  std::shared_ptr<const NSXPCInterface> remoteInterface_;
  std::function<void()> invalidationHandler_;
  std::optional<pid_t> requiredPeer_;
  pid_t peer_ = 0;
  std::uint64_t nextSequence_ = 1;
  std::map<std::uint64_t, PendingCall> pending_;
  SourceId source_ = SourceId::kNoSource;
  // What the peer's calls taken and not answered yet hold, and how much
  // they may before the socket is left unread (then readingStopped_).
  std::size_t receivedBytes_ = 0;
  std::size_t maxReceivedBytes_ = 0;
  bool readingStopped_ = false;
  // What the peer had no room for yet, oldest first, and the memory it takes.
  std::deque<std::string> waiting_;
  std::size_t waitingBytes_ = 0;
  std::size_t maxWaitingBytes_ = 0;
  // The socket once more, for the loop to watch for room: it watches a
  // descriptor for one thing only.
  UniqueFd roomWatch_;
  SourceId roomSource_ = SourceId::kNoSource;
  std::shared_ptr<NSXPCConnection> keepWhileResumed_;
  SerialQueue queue_{"xpc-connection"};
};

}  // namespace korvo::platform
