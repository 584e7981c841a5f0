/*
 * Runs a two-way call-and-reply protocol over one message socket, one side per NSXPCConnection.
 * Calls are dictionaries keyed "call", "sequence" and "arguments", and replies are keyed "reply"
 * and "arguments". Outgoing calls are recorded in pending_ under their sequence until the matching
 * reply or invalidation. Bytes the socket cannot take yet queue in waiting_, which roomSource_
 * drains when the socket becomes writable. Reading pauses once received calls not yet answered
 * hold maxReceivedBytes_, and callAnswered resumes it through XpcReply::State. Everything ends in
 * invalidateOnQueue, which drops the sources, the socket and the self-reference from resume(),
 * then runs each pending error handler and the invalidation handler outside the mutex.
 */
#include "platform/xpc/xpc_connection.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <utility>
#include <vector>

#include "platform/runtime_dirs/peer_credentials.h"
#include "platform/xpc/xpc_connection_buffers.h"
#include "platform/xpc/xpc_wire.h"

namespace korvo::platform {
namespace {

// The keys of the connection's own messages.
constexpr std::string_view kCallKey = "call";
// A reply carries the sequence of the call it answers under this key, so it needs no separate
// sequence entry.
constexpr std::string_view kReplyKey = "reply";
constexpr std::string_view kSequenceKey = "sequence";
constexpr std::string_view kArgumentsKey = "arguments";
// The first message of a connection made from an endpoint: it is sent to the listener's right,
// with the new socket pair's other end as its one right.
constexpr std::string_view kConnectKey = "connect";

// A flood of messages cannot hold the queue: the rest waits for the next pass.
constexpr int kMaxMessagesPerPass = 64;

// The bytes of one of the connection's own messages, which carry no
// endpoints; none when they cannot be one message.
std::optional<std::string> encodeMessage(const XpcDictionary& message) {
  auto encoded = encodeXpcObject(XpcObject(message));
  // The connection's own messages must carry no rights, and anything over kMaxMachMessageBytes is
  // refused here, so an oversized call fails before any of it is sent.
  if (!encoded || !encoded->rights.empty() || encoded->bytes.size() > kMaxMachMessageBytes) return std::nullopt;
  return std::move(encoded->bytes);
}

// The memory a message waiting to be sent takes.
std::size_t waitingCost(const std::string& bytes) { return sizeof bytes + bytes.size(); }

}  // namespace

XpcReply::State::~State() {
  // Dropped unanswered, its call makes room as an answer would.
  answer();
}

bool XpcReply::State::answer() {
  // exchange makes exactly one caller win, whether that is a copy of the reply block or the
  // destructor, so the cost is released once.
  if (sent.exchange(true)) return false;
  // If the connection is already gone there is nothing to give back.
  if (const auto live = connection.lock()) live->callAnswered(cost);
  return true;
}

void XpcReply::operator()(XpcArray values) const {
  // The call counts as answered before the types are checked, so a reply of the wrong types still
  // frees its cost and is then dropped.
  if (!state_ || !state_->answer()) return;
  if (!xpcValuesMatch(state_->types, values)) return;
  if (const auto connection = state_->connection.lock()) connection->sendReply(state_->sequence, std::move(values));
}

void XpcRemoteObjectProxy::invoke(std::string_view selector, XpcArray arguments, XpcReplyHandler reply) const {
  connection_->sendInvocation(selector, std::move(arguments), std::move(reply), errorHandler_);
}

// A failed socket pair or an endpoint with no right still yields a connection, made with no
// socket, which startOnQueue invalidates on resume.
std::shared_ptr<NSXPCConnection> NSXPCConnection::initWithListenerEndpoint(const NSXPCListenerEndpoint& endpoint) {
  auto pair = makeMessageSocketPair();
  const auto& raw = endpoint.endpoint();
  if (!pair || !raw || !raw->right) return make(UniqueFd(), nullptr, UniqueFd());
  return make(std::move(pair->first), raw->right, std::move(pair->second));
}

std::shared_ptr<NSXPCConnection> NSXPCConnection::accepted(UniqueFd socket) {
  return make(std::move(socket), nullptr, UniqueFd());
}

std::shared_ptr<NSXPCConnection> NSXPCConnection::make(UniqueFd socket, std::shared_ptr<const UniqueFd> endpointRight,
                                                       UniqueFd listenerEnd) {
  // A ResourcesUnavailable thrown while any member is constructed, including the queue, yields
  // nullptr instead of a connection.
  try {
    return std::shared_ptr<NSXPCConnection>(
        new NSXPCConnection(std::move(socket), std::move(endpointRight), std::move(listenerEnd)));
  } catch (const ResourcesUnavailable&) {
    return nullptr;
  }
}

NSXPCConnection::NSXPCConnection(UniqueFd socket, std::shared_ptr<const UniqueFd> endpointRight, UniqueFd listenerEnd)
    : socket_(std::move(socket)), endpointRight_(std::move(endpointRight)), listenerEnd_(std::move(listenerEnd)) {
  // The settings are read once here, so setXpcConnectionBuffers only affects connections
  // constructed later.
  const XpcConnectionBuffers buffers = xpcConnectionBuffers();
  maxWaitingBytes_ = buffers.sendQueueBytes;
  maxReceivedBytes_ = buffers.receivedWorkBytes;
  // The send buffer is changed only when one is configured and there is a socket; a failure of
  // setsockopt is ignored.
  if (buffers.socketSendBytes > 0 && socket_.get() >= 0) {
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_SNDBUF, &buffers.socketSendBytes, sizeof buffers.socketSendBytes);
  }
}

NSXPCConnection::~NSXPCConnection() = default;

void NSXPCConnection::setExportedInterface(std::shared_ptr<const NSXPCInterface> interface) {
  std::lock_guard lock(mutex_);
  exportedInterface_ = std::move(interface);
}

void NSXPCConnection::setExportedObject(std::shared_ptr<XpcExportedObject> object) {
  std::lock_guard lock(mutex_);
  exportedObject_ = std::move(object);
}

void NSXPCConnection::setRemoteObjectInterface(std::shared_ptr<const NSXPCInterface> interface) {
  std::lock_guard lock(mutex_);
  remoteInterface_ = std::move(interface);
}

void NSXPCConnection::setInvalidationHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  invalidationHandler_ = std::move(handler);
}

void NSXPCConnection::setPeerProcessRequirement(pid_t process) {
  std::lock_guard lock(mutex_);
  requiredPeer_ = process;
}

pid_t NSXPCConnection::processIdentifier() const {
  std::lock_guard lock(mutex_);
  return peer_;
}

void NSXPCConnection::resume() {
  {
    std::lock_guard lock(mutex_);
    // Only the first resume of a suspended connection does anything; a second resume, or one after
    // invalidation, returns here.
    if (state_ != State::kSuspended) return;
    state_ = State::kResumed;
    // The connection keeps itself alive until invalidateOnQueue drops this reference, so callers
    // need not hold it.
    keepWhileResumed_ = shared_from_this();
  }
  queue_.async([self = shared_from_this()] { self->startOnQueue(); });
}

void NSXPCConnection::invalidate() {
  {
    std::lock_guard lock(mutex_);
    // Set at once, not on the queue, so that readAvailable stops delivering the peer's messages
    // before the teardown runs.
    invalidating_ = true;
  }
  queue_.async([self = shared_from_this()] { self->invalidateOnQueue(); });
}

XpcRemoteObjectProxy NSXPCConnection::remoteObjectProxyWithErrorHandler(std::function<void()> errorHandler) {
  return XpcRemoteObjectProxy(shared_from_this(), std::move(errorHandler));
}

void NSXPCConnection::startOnQueue() {
  std::unique_lock lock(mutex_);
  // An invalidation queued before this runs has already ended the connection.
  if (state_ != State::kResumed) return;
  bool started = socket_.get() >= 0;
  if (started && endpointRight_) {
    const int rights[] = {listenerEnd_.get()};
    const auto connect = encodeMessage(XpcDictionary{{std::string(kConnectKey), true}});
    started = connect && sendMachMessage(endpointRight_->get(), *connect, rights);
    // This side's copy of the listener's end is dropped whether or not the send worked.
    listenerEnd_.reset();
  }
  // Sends queued before resume() are watched for only now, since watchForRoomLocked waits for the
  // resumed state.
  if (started) started = watchForMessagesLocked() && watchForRoomLocked();
  lock.unlock();
  // invalidateOnQueue takes the mutex itself, so it runs after unlocking.
  if (!started) invalidateOnQueue();
}

void NSXPCConnection::sendInvocation(std::string_view selector, XpcArray arguments, XpcReplyHandler reply,
                                     std::function<void()> error) {
  std::unique_lock lock(mutex_);
  const XpcMethodSignature* method = remoteInterface_ ? remoteInterface_->method(selector) : nullptr;
  std::optional<std::string> bytes;
  // An invalidated connection, a selector the remote interface does not declare, or arguments of
  // the wrong types all leave `bytes` empty.
  if (state_ != State::kInvalidated && method != nullptr && xpcValuesMatch(method->arguments, arguments)) {
    bytes = encodeMessage({{std::string(kCallKey), std::string(selector)},
                           {std::string(kSequenceKey), nextSequence_},
                           {std::string(kArgumentsKey), std::move(arguments)}});
  }
  // Refused before anything of it goes: this call fails, the connection stays.
  if (!bytes) {
    lock.unlock();
    // The error handler runs on the queue, never inside the caller's invoke.
    queue_.async([error = std::move(error)] {
      if (error) error();
    });
    return;
  }
  // Recorded before the send, so a reply can always find its entry; a failed send leaves the entry
  // for invalidateOnQueue to fail.
  pending_[nextSequence_++] = {method->reply, std::move(reply), std::move(error)};
  // A refused send ends the whole connection; invalidate() locks the mutex, hence the unlock
  // first.
  if (!sendLocked(std::move(*bytes))) {
    lock.unlock();
    invalidate();
  }
}

void NSXPCConnection::sendReply(std::uint64_t sequence, XpcArray values) {
  // One that cannot be a message goes unsent, as values of the wrong types do.
  auto bytes = encodeMessage({{std::string(kReplyKey), sequence}, {std::string(kArgumentsKey), std::move(values)}});
  std::unique_lock lock(mutex_);
  // A reply to an invalidated connection is simply dropped.
  if (!bytes || state_ == State::kInvalidated) return;
  if (!sendLocked(std::move(*bytes))) {
    lock.unlock();
    invalidate();
  }
}

bool NSXPCConnection::sendLocked(std::string bytes) {
  if (socket_.get() < 0) return false;
  // A direct send is tried only when nothing is waiting, so messages leave in the order they were
  // made.
  if (waiting_.empty()) {
    const SendStatus sent = trySendMachMessage(socket_.get(), bytes);
    // kSent succeeds and kFailed ends the connection; only kFull falls through to the queue.
    if (sent != SendStatus::kFull) return sent == SendStatus::kSent;
  }
  // A peer that stopped reading for good ends here, not at its socket's size.
  const std::size_t cost = waitingCost(bytes);
  // Written as a subtraction so it cannot overflow; waitingBytes_ never exceeds the maximum. With
  // a 32 MiB limit and 100 bytes of room left, a message costing 200 is refused and the connection
  // ends.
  if (cost > maxWaitingBytes_ - waitingBytes_) return false;
  waitingBytes_ += cost;
  waiting_.push_back(std::move(bytes));
  return watchForRoomLocked();
}

bool NSXPCConnection::watchForRoomLocked() {
  // Its source holds the connection only through keepWhileResumed_: none before resume().
  if (waiting_.empty() || state_ != State::kResumed || roomSource_ != SourceId::kNoSource) return true;
  // One duplicate descriptor is made once and reused for every later watch until invalidateOnQueue
  // closes it.
  if (roomWatch_.get() < 0) roomWatch_ = UniqueFd(::fcntl(socket_.get(), F_DUPFD_CLOEXEC, 0));
  if (roomWatch_.get() < 0) return false;
  // The callback captures a raw `this`; sendWaiting removes the source once the queue drains, and
  // invalidateOnQueue removes it on teardown.
  roomSource_ = queue_.runLoop().addFileDescriptorSource(roomWatch_.get(), [this] { sendWaiting(); },
                                                          FdInterest::kWritable);
  return roomSource_ != SourceId::kNoSource;
}

bool NSXPCConnection::watchForMessagesLocked() {
  source_ = queue_.runLoop().addFileDescriptorSource(socket_.get(), [this] { readAvailable(); });
  return source_ != SourceId::kNoSource;
}

void NSXPCConnection::callAnswered(std::size_t cost) {
  bool watching = true;
  {
    std::lock_guard lock(mutex_);
    receivedBytes_ -= cost;
    // Reading resumes only if it was stopped, the held cost has dropped below the bound, and the
    // connection is still resumed. With a 4 MiB bound, freeing 1,000 bytes from 4 MiB + 10 still
    // leaves reading stopped.
    if (!readingStopped_ || receivedBytes_ >= maxReceivedBytes_ || state_ != State::kResumed) return;
    readingStopped_ = false;
    watching = watchForMessagesLocked();
  }
  // A loop that refuses the new source ends the connection.
  if (!watching) invalidate();
}

bool NSXPCConnection::stopReadingAtBound() {
  std::lock_guard lock(mutex_);
  // Checked before each receive, so at most one message past the bound is taken.
  if (receivedBytes_ < maxReceivedBytes_) return false;
  // What comes next waits in the socket, and then in the peer's send queue.
  queue_.runLoop().removeSource(source_);
  source_ = SourceId::kNoSource;
  readingStopped_ = true;
  return true;
}

void NSXPCConnection::sendWaiting() {
  // An invalidation may let go of the last owner.
  const auto self = shared_from_this();
  std::unique_lock lock(mutex_);
  while (!waiting_.empty()) {
    const SendStatus sent = trySendMachMessage(socket_.get(), waiting_.front());
    // The source stays, and the next writable event resumes from this same front message.
    if (sent == SendStatus::kFull) return;
    if (sent == SendStatus::kFailed) {
      lock.unlock();
      return invalidateOnQueue();
    }
    // Cost is removed only after the message leaves, so waitingBytes_ always matches waiting_.
    waitingBytes_ -= waitingCost(waiting_.front());
    waiting_.pop_front();
  }
  // With nothing left waiting, the room source is dropped until sendLocked queues again;
  // roomWatch_ is kept for reuse.
  queue_.runLoop().removeSource(roomSource_);
  roomSource_ = SourceId::kNoSource;
}

void NSXPCConnection::readAvailable() {
  // The last owner may let go while this runs.
  const auto self = shared_from_this();
  // At most kMaxMessagesPerPass messages per callback, so other work on the queue gets a turn.
  for (int i = 0; i < kMaxMessagesPerPass; ++i) {
    // What the peer sent before an invalidation but is still queued goes unread.
    if (invalidationRequested()) return invalidateOnQueue();
    if (stopReadingAtBound()) return;
    ReceiveResult received = receiveMachMessage(socket_.get());
    // The socket is drained for now; the source fires again when more arrives.
    if (received.status == ReceiveStatus::kNothing) return;
    // A receive error or a message takeMessage refuses ends the connection.
    if (received.status != ReceiveStatus::kMessage || !takeMessage(std::move(received.message))) {
      return invalidateOnQueue();
    }
  }
}

bool NSXPCConnection::invalidationRequested() const {
  std::lock_guard lock(mutex_);
  return invalidating_;
}

bool NSXPCConnection::takeMessage(MachMessage message) {
  {
    std::lock_guard lock(mutex_);
    // With no requirement, the first message's pid becomes the expected peer; 0 means no sender is
    // fixed yet, so only the user is checked.
    const pid_t expected = requiredPeer_ ? *requiredPeer_ : peer_;
    if (!isOurUser(message.sender) || (expected != 0 && !isOurUsersProcess(message.sender, expected))) return false;
    peer_ = message.sender.pid;
  }
  // The protocol's messages never carry rights, so any right makes the message malformed.
  if (!message.rights.empty()) return false;
  const auto object = decodeXpcObject(message.bytes, {});
  const auto* dictionary = object ? object->get<XpcDictionary>() : nullptr;
  if (dictionary == nullptr) return false;
  // A waiting call holds about its message and its reply's bookkeeping.
  if (dictionary->contains(kCallKey)) return takeCall(*dictionary, message.bytes.size() + sizeof(XpcReply::State));
  if (dictionary->contains(kReplyKey)) return takeReply(*dictionary);
  // A dictionary with neither key is malformed and ends the connection.
  return false;
}

bool NSXPCConnection::takeCall(const XpcDictionary& message, std::size_t cost) {
  const auto* selector = xpcDictionaryGet<std::string>(message, kCallKey);
  const auto* sequence = xpcDictionaryGet<std::uint64_t>(message, kSequenceKey);
  const auto* arguments = xpcDictionaryGet<XpcArray>(message, kArgumentsKey);
  // Exactly these three keys, each of its type; any extra key makes the message malformed.
  if (selector == nullptr || sequence == nullptr || arguments == nullptr || message.size() != 3) return false;
  std::shared_ptr<XpcExportedObject> object;
  auto state = std::make_shared<XpcReply::State>();
  {
    std::lock_guard lock(mutex_);
    const XpcMethodSignature* method = exportedInterface_ ? exportedInterface_->method(*selector) : nullptr;
    // Unlike a local call, an undeclared or mistyped call from the peer ends the connection.
    if (method == nullptr || !exportedObject_ || !xpcValuesMatch(method->arguments, *arguments)) return false;
    object = exportedObject_;
    state->types = method->reply;
    // The cost is counted before invoke, and the reply block's State gives it back when it answers
    // or when its last copy is destroyed.
    receivedBytes_ += cost;
    state->cost = cost;
  }
  state->connection = weak_from_this();
  state->sequence = *sequence;
  // Runs outside the mutex, so the exported object may call back into this connection.
  object->invoke(*selector, *arguments, XpcReply(std::move(state)));
  return true;
}

bool NSXPCConnection::takeReply(const XpcDictionary& message) {
  const auto* sequence = xpcDictionaryGet<std::uint64_t>(message, kReplyKey);
  const auto* values = xpcDictionaryGet<XpcArray>(message, kArgumentsKey);
  // Exactly the two keys, each of its type.
  if (sequence == nullptr || values == nullptr || message.size() != 2) return false;
  PendingCall call;
  {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(*sequence);
    // A reply to nothing, or a second reply to one call.
    if (found == pending_.end()) return false;
    call = std::move(found->second);
    // Erased under the lock, so a second reply to the same sequence finds nothing.
    pending_.erase(found);
  }
  // Reply values of the wrong types run the call's error handler and end the connection.
  if (!xpcValuesMatch(call.replyTypes, *values)) {
    if (call.error) call.error();
    return false;
  }
  if (call.reply) call.reply(*values);
  return true;
}

void NSXPCConnection::invalidateOnQueue() {
  std::map<std::uint64_t, PendingCall> pending;
  std::function<void()> handler;
  std::shared_ptr<XpcExportedObject> exported;
  std::shared_ptr<NSXPCConnection> keep;
  {
    std::lock_guard lock(mutex_);
    // Only the first invalidation does anything; later ones return here.
    if (state_ == State::kInvalidated) return;
    state_ = State::kInvalidated;
    for (SourceId* source : {&source_, &roomSource_}) {
      if (*source != SourceId::kNoSource) queue_.runLoop().removeSource(*source);
      *source = SourceId::kNoSource;
    }
    waiting_.clear();
    waitingBytes_ = 0;
    roomWatch_.reset();
    socket_.reset();
    listenerEnd_.reset();
    // Handlers and the self-reference are moved out under the lock and run or released after it,
    // so a handler may call back into the connection.
    pending = std::exchange(pending_, {});
    handler = std::exchange(invalidationHandler_, {});
    exported = std::exchange(exportedObject_, {});
    keep = std::exchange(keepWhileResumed_, {});
  }
  // Each call still waiting fails once, in sequence order, before the invalidation handler runs.
  for (auto& [sequence, call] : pending) {
    if (call.error) call.error();
  }
  if (handler) handler();
}

}  // namespace korvo::platform
