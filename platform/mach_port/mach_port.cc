/*
 * Stands in for Mach port names over message sockets. A receive right is a socket pair plus an
 * eventfd that is signalled on destruction. A process-wide name table maps each name either to a
 * receive right, with its send end once a send right is inserted, or to a send descriptor received
 * from elsewhere. receive waits on the socket and the eventfd together, so destroying the right
 * from another thread wakes a blocked receiver. MachReceiveRightLifetime lets holders run work
 * only while the right is alive.
 */
#include "platform/mach_port/mach_port.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <map>

namespace korvo::platform {

// The names this process holds: receive rights (with the send right made
// from each, once made) and send rights received from elsewhere.
class MachPortNameSpace {
 public:
  static MachPortNameSpace& shared() {
    static auto* const names = new MachPortNameSpace;  // never destroyed: rights may go at exit
    return *names;
  }

  void addReceiveRight(MachReceiveRight& right) {
    std::lock_guard lock(mutex_);
    // A new entry has no send right until insertSendRight; an entry already under that name is
    // replaced.
    entries_[right.name()] = {&right, nullptr};
  }

  void remove(std::uint32_t name) {
    std::lock_guard lock(mutex_);
    entries_.erase(name);
  }

  KernReturn insertSendRight(std::uint32_t name) {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(name);
    if (entry == entries_.end()) return KernReturn::kInvalidName;
    if (entry->second.receive == nullptr) return KernReturn::kInvalidRight;
    // Shares the send descriptor the right owns; repeated inserts just assign it again.
    entry->second.send = entry->second.receive->send_;
    return KernReturn::kSuccess;
  }

  std::uint32_t addReceivedSendRight(UniqueFd right) {
    // A negative descriptor gets 0, meaning no name.
    if (right.get() < 0) return 0;
    // The name is the descriptor's number, which no other open descriptor shares while this one
    // stays open.
    const auto name = static_cast<std::uint32_t>(right.get());
    std::lock_guard lock(mutex_);
    entries_[name] = {nullptr, std::make_shared<const UniqueFd>(std::move(right))};
    return name;
  }

  std::shared_ptr<const UniqueFd> sendRight(std::uint32_t name) {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(name);
    // Null for unknown names, and for a receive right's name before a send right is inserted.
    return entry == entries_.end() ? nullptr : entry->second.send;
  }

  std::shared_ptr<const MachReceiveRightLifetime> receiveRightLifetime(std::uint32_t name) {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(name);
    // The shared lifetime outlives the right, so a holder can still ask whether it is alive after
    // the right is gone.
    return entry == entries_.end() || entry->second.receive == nullptr ? nullptr : entry->second.receive->lifetime_;
  }

  KernReturn deallocateSendRight(std::uint32_t name) {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(name);
    if (entry == entries_.end()) return KernReturn::kInvalidName;
    // A receive right's name leaves the table only when the right is destroyed.
    if (entry->second.receive != nullptr) return KernReturn::kInvalidRight;
    entries_.erase(entry);
    return KernReturn::kSuccess;
  }

 private:
  struct Entry {
    MachReceiveRight* receive = nullptr;  // removed before the right is destroyed
    std::shared_ptr<const UniqueFd> send;
  };

  std::mutex mutex_;
  std::map<std::uint32_t, Entry> entries_;
};

bool MachReceiveRightLifetime::whileAlive(const std::function<bool()>& work) const {
  std::lock_guard lock(mutex_);
  // work runs under the lock, so end waits for running work and no work starts after it.
  return !ended_ && work();
}

void MachReceiveRightLifetime::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  const std::uint64_t one = 1;
  // The eventfd turns readable and stays that way, since nothing reads it, waking every receive
  // that waits on it; it is nonblocking, so this write never blocks.
  [[maybe_unused]] const ssize_t written = ::write(destroyed_.get(), &one, sizeof one);
}

std::shared_ptr<MachReceiveRight> MachReceiveRight::allocate() {
  auto pair = makeMessageSocketPair();
  UniqueFd destroyed(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // On failure, whatever was made is closed by its UniqueFd.
  if (!pair || destroyed.get() < 0) return nullptr;
  std::shared_ptr<MachReceiveRight> right(
      new MachReceiveRight(std::move(pair->first), std::move(pair->second), std::move(destroyed)));
  // Registered only once fully built; the table points at the right until destroy removes it.
  MachPortNameSpace::shared().addReceiveRight(*right);
  return right;
}

MachReceiveRight::MachReceiveRight(UniqueFd receive, UniqueFd send, UniqueFd destroyed)
    : receive_(std::move(receive)),
      send_(std::make_shared<const UniqueFd>(std::move(send))),
      lifetime_(new MachReceiveRightLifetime(std::move(destroyed))) {}

MachReceiveRight::~MachReceiveRight() { destroy(); }

void MachReceiveRight::destroy() {
  // exchange lets only the first call, whether explicit or from the destructor, remove the name
  // and end the lifetime.
  if (destroyed_.exchange(true)) return;
  // The name is removed first, so no new lookup finds a right that is being ended.
  MachPortNameSpace::shared().remove(name());
  lifetime_->end();
}

std::variant<MachMessage, MachReceiveError> MachReceiveRight::receive(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    // Checked on every turn, so a retry after an empty read notices destruction.
    if (destroyed_) return MachReceiveError::kDestroyed;
    switch (waitForMessage(receive_.get(), lifetime_->destroyedDescriptor(), deadline)) {
      case WaitResult::kWoken:
        return MachReceiveError::kDestroyed;
      case WaitResult::kTimedOut:
        return MachReceiveError::kTimedOut;
      case WaitResult::kFailed:
        return MachReceiveError::kFailed;
      case WaitResult::kReadable:
        break;
    }
    // Readable can turn out empty, for example when another receiver took the packet; kNothing
    // then goes back to waiting.
    ReceiveResult received = receiveMachMessage(receive_.get());
    switch (received.status) {
      case ReceiveStatus::kMessage:
        return std::move(received.message);
      // As a receive of a message it cannot take fails on the platform: a
      // sender that lost its message this way waits for no answer.
      case ReceiveStatus::kClosed:
      case ReceiveStatus::kRefused:
        return MachReceiveError::kFailed;
      case ReceiveStatus::kNothing:
        break;
    }
  }
}

std::shared_ptr<MachPort> MachPort::port() {
  auto right = MachReceiveRight::allocate();
  if (!right) return nullptr;
  return std::shared_ptr<MachPort>(new MachPort(std::move(right)));
}

// Reports 0 once the right is destroyed.
std::uint32_t MachPort::machPort() const { return right_->isDestroyed() ? 0 : right_->name(); }

// The port keeps its right object; only the name and the lifetime end.
void MachPort::invalidate() { right_->destroy(); }

KernReturn machPortInsertSendRight(std::uint32_t name) { return MachPortNameSpace::shared().insertSendRight(name); }

std::uint32_t machPortInsertReceivedSendRight(UniqueFd right) {
  return MachPortNameSpace::shared().addReceivedSendRight(std::move(right));
}

std::shared_ptr<const UniqueFd> machPortSendRight(std::uint32_t name) {
  return MachPortNameSpace::shared().sendRight(name);
}

std::shared_ptr<const MachReceiveRightLifetime> machPortReceiveRightLifetime(std::uint32_t name) {
  return MachPortNameSpace::shared().receiveRightLifetime(name);
}

// Only received send rights can be deallocated; dropping the table's reference closes the
// descriptor once no other holder of the shared pointer remains.
KernReturn machPortDeallocate(std::uint32_t name) { return MachPortNameSpace::shared().deallocateSendRight(name); }

}  // namespace korvo::platform
