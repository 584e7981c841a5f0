#include "platform/apple_events/apple_event_manager.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/apple_events/apple_event_address.h"
#include "platform/apple_events/apple_event_wire.h"
#include "platform/mach_port/mach_message.h"
#include "platform/mach_port/mach_port.h"
#include "platform/runtime_dirs/local_socket.h"
#include "platform/runtime_dirs/peer_credentials.h"

namespace korvo::platform {
namespace {

constexpr std::chrono::milliseconds kAcceptRetry{100};

}  // namespace

AppleEventManager& AppleEventManager::shared() {
  static auto* const manager = new AppleEventManager;  // never destroyed: its sources live on the main loop
  return *manager;
}

void AppleEventManager::setEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler) {
  handlers_[{eventClass, eventID}] = std::move(handler);
}

void AppleEventManager::removeEventHandler(FourCharCode eventClass, FourCharCode eventID) {
  handlers_.erase({eventClass, eventID});
}

std::optional<FsError> AppleEventManager::listen(RunLoop& loop) {
  stop();
  auto path = appleEventSocketPath(::getpid());
  if (!path) return path.error();
  // The id is ours now: a socket it names was left by a process that is gone.
  auto socket = listenOnLocalSocket(*path);
  if (!socket) return socket.error();
  loop_ = &loop;
  listening_ = std::move(socket).value();
  path_ = std::move(*path);
  watchListening();
  return std::nullopt;
}

void AppleEventManager::watchListening() {
  listeningSource_ = loop_->addFileDescriptorSource(listening_.get(), [this] { acceptAvailable(); });
  if (listeningSource_ == SourceId::kNoSource) pauseAccepting();
}

void AppleEventManager::pauseAccepting() {
  loop_->removeSource(listeningSource_);
  listeningSource_ = SourceId::kNoSource;
  acceptRetry_ = loop_->addTimer(kAcceptRetry, false, RunLoopMode::kCommon, [this] {
    acceptRetry_.reset();
    watchListening();
  });
}

void AppleEventManager::stop() {
  if (loop_ == nullptr) return;
  if (acceptRetry_) loop_->cancelTimer(*acceptRetry_);
  acceptRetry_.reset();
  loop_->removeSource(listeningSource_);
  for (auto& [fd, connection] : connections_) loop_->removeSource(connection.source);
  connections_.clear();
  ::unlink(path_.c_str());
  listening_.reset();
  loop_ = nullptr;
}

void AppleEventManager::acceptAvailable() {
  for (;;) {
    UniqueFd connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (connection.get() < 0) {
      // Out of descriptors for now: the events wait in the backlog, bounded
      // by their senders' timeouts, while the loop looks again a little later
      // instead of finding the socket ready on every pass.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pauseAccepting();
      return;
    }
    if (!connectedPeerIsOurUser(connection.get()) || !enableSenderCredentials(connection.get())) continue;
    const int fd = connection.get();
    const SourceId source = loop_->addFileDescriptorSource(fd, [this, fd] { readEvent(fd); });
    if (source == SourceId::kNoSource) continue;
    connections_[fd] = {std::move(connection), source};
  }
}

void AppleEventManager::dropConnection(int connection) {
  const auto found = connections_.find(connection);
  if (found == connections_.end()) return;
  loop_->removeSource(found->second.source);
  connections_.erase(found);
}

void AppleEventManager::readEvent(int connection) {
  ReceiveResult received = receiveMachMessage(connection);
  if (received.status == ReceiveStatus::kNothing) return;
  const auto found = connections_.find(connection);
  // One event per connection: anything after it, or the sender's leaving, ends it.
  if (found == connections_.end() || received.status != ReceiveStatus::kMessage || found->second.tookEvent) {
    return dropConnection(connection);
  }
  found->second.tookEvent = true;

  std::vector<std::uint32_t> names;
  for (auto& right : received.message.rights) names.push_back(machPortInsertReceivedSendRight(std::move(right)));
  const pid_t sender = received.message.sender.pid;
  const auto event = isOurUser(received.message.sender) ? decodeAppleEvent(received.message.bytes, names, ::getpid())
                                                        : nullptr;
  const auto target = NSAppleEventDescriptor::descriptorWithProcessIdentifier(sender);
  auto reply = event && target ? NSAppleEventDescriptor::appleEventWithEventClass(
                                     kCoreEventClass, kAEAnswer, *target, event->returnID(), event->transactionID())
                               : nullptr;
  // Rights that no handler will take go at once.
  const auto deallocateRights = [&names] {
    for (const std::uint32_t name : names) machPortDeallocate(name);
  };
  if (!reply) {
    deallocateRights();
    return dropConnection(connection);
  }
  const auto handler = handlers_.find({event->eventClass(), event->eventID()});
  bool answered = true;
  if (handler == handlers_.end()) {
    deallocateRights();
    reply->setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(kErrAEEventNotHandled), kKeyErrorNumber);
  } else {
    answered = handler->second(*event, *reply);
  }
  // Unanswered, it stays open until the sender gives up.
  if (!answered) return;
  // The only message back on the event's own connection: it has room.
  if (const auto wire = encodeAppleEvent(*reply); wire && wire->portNames.empty()) {
    sendMachMessage(connection, wire->bytes);
  }
  dropConnection(connection);
}

}  // namespace korvo::platform
