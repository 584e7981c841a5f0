/*
 * Runs an anonymous listener over a socket pair: the listener reads one end, and the other end is
 * shared out in endpoint objects as the right that others connect through. resume adds the read
 * end as a source on the listener's serial queue, whose run loop calls acceptAvailable when it is
 * readable. Each connect message found there becomes an accepted connection that is handed to the
 * delegate. The destructor removes the source on that same queue. The delegate is read under the
 * mutex, so setDelegate may run on another thread while accepting goes on.
 */
#include "platform/xpc/xpc_listener.h"

#include "platform/runtime_dirs/peer_credentials.h"
#include "platform/xpc/xpc_wire.h"

namespace korvo::platform {
namespace {

// Caps the messages taken in one readable callback so that one busy socket cannot hold the queue;
// the rest stay queued on the socket for a later pass.
constexpr int kMaxConnectionsPerPass = 16;

// A connect message: {connect: true} and the new connection's end as its only right.
bool isConnectMessage(const MachMessage& message) {
  // Decoded with no rights, so a body that names an endpoint fails to decode; the new connection's
  // end stays in message.rights.
  const auto object = decodeXpcObject(message.bytes, {});
  const auto* dictionary = object ? object->get<XpcDictionary>() : nullptr;
  const auto* connect = dictionary ? xpcDictionaryGet<bool>(*dictionary, "connect") : nullptr;
  // Exactly one key and exactly one right are required, so extra entries or extra rights make it
  // no connect message.
  return connect != nullptr && *connect && dictionary->size() == 1 && message.rights.size() == 1 &&
         isOurUser(message.sender);
}

}  // namespace

std::unique_ptr<NSXPCListener> NSXPCListener::anonymousListener() {
  auto pair = makeMessageSocketPair();
  if (!pair) return nullptr;
  try {
    // Making the members, the serial queue among them, may throw ResourcesUnavailable, which
    // becomes a null listener here.
    return std::unique_ptr<NSXPCListener>(new NSXPCListener(std::move(pair->first), std::move(pair->second)));
  } catch (const ResourcesUnavailable&) {
    return nullptr;
  }
}

// Shared, so every endpoint object handed out holds this same end, and it stays open while any of
// them or the listener lives.
NSXPCListener::NSXPCListener(UniqueFd listening, UniqueFd endpointRight)
    : listening_(std::move(listening)), endpointRight_(std::make_shared<const UniqueFd>(std::move(endpointRight))) {}

NSXPCListener::~NSXPCListener() {
  // Inline when the last owner is the listener's own queue.
  queue_.sync([this] {
    // Runs on the queue after any acceptAvailable pass already running there, so the source whose
    // callback captures this is gone before the members are destroyed.
    if (source_ != SourceId::kNoSource) queue_.runLoop().removeSource(source_);
    source_ = SourceId::kNoSource;
  });
}

std::shared_ptr<NSXPCListenerEndpoint> NSXPCListener::endpoint() const {
  auto object = NSXPCListenerEndpoint::make();
  if (object) object->setEndpoint({endpointRight_});
  return object;
}

void NSXPCListener::setDelegate(Delegate delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void NSXPCListener::resume() {
  queue_.sync([this] {
    // Only the first resume adds the source; later calls change nothing.
    if (source_ == SourceId::kNoSource) {
      source_ = queue_.runLoop().addFileDescriptorSource(listening_.get(), [this] { acceptAvailable(); });
    }
  });
}

void NSXPCListener::acceptAvailable() {
  for (int i = 0; i < kMaxConnectionsPerPass; ++i) {
    ReceiveResult received = receiveMachMessage(listening_.get());
    // kNothing means the socket is drained and kClosed means no connect can come any more; either
    // ends the pass.
    if (received.status == ReceiveStatus::kNothing || received.status == ReceiveStatus::kClosed) return;
    // Other statuses and non-connect messages are dropped, and their rights go with them.
    if (received.status != ReceiveStatus::kMessage || !isConnectMessage(received.message)) continue;
    auto connection = NSXPCConnection::accepted(std::move(received.message.rights[0]));
    // No queue for it: its end closes here, which ends the peer's connection.
    if (!connection) continue;
    Delegate delegate;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock and called outside it, so the delegate itself may call setDelegate
      // without deadlock.
      delegate = delegate_;
    }
    // With no delegate set, every connection is refused.
    if (!delegate || !delegate(connection)) connection->invalidate();
  }
}

}  // namespace korvo::platform
