// Mach ports as this process holds them. A receive right is our end of a
// connected pair of sequenced-packet sockets, named by its descriptor number;
// the send right made from it is the other end, which travels to other
// processes inside messages, where it gets a name of its own. Names live in
// this process's port name space until the right goes. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "common/unique_fd.h"
#include "platform/mach_port/mach_message.h"

namespace korvo::platform {

enum class KernReturn : int {
  kSuccess = 0,
  kInvalidName = 15,   // no right under that name
  kInvalidRight = 17,  // a right that cannot do that
};

enum class MachReceiveError {
  kTimedOut,
  kDestroyed,  // the right went while (or before) the wait
  // The socket failed, or a message came that could not be taken whole (over
  // the transport's limits, or with rights this process had no descriptors
  // for just then): it is dropped.
  kFailed,
};

// A receive right's life as work elsewhere sees it: a descriptor that turns
// readable once the right is destroyed, for a wait on something else that
// must end with it, and work that must happen only while the right lives.
class MachReceiveRightLifetime {
 public:
  int destroyedDescriptor() const { return destroyed_.get(); }
  // False once the right is destroyed; else runs `work`, holding off the
  // destruction until it returns, and answers what it answers.
  bool whileAlive(const std::function<bool()>& work) const;

 private:
  friend class MachReceiveRight;
  explicit MachReceiveRightLifetime(UniqueFd destroyed) : destroyed_(std::move(destroyed)) {}
  void end();

  UniqueFd destroyed_;  // an eventfd
  mutable std::mutex mutex_;
  bool ended_ = false;
};

// A receive right, shared by its port object and every wait on it, so that a
// wait never reads a descriptor that was closed and reused under it.
class MachReceiveRight {
 public:
  // None when no socket pair can be made.
  static std::shared_ptr<MachReceiveRight> allocate();
  ~MachReceiveRight();
  MachReceiveRight(const MachReceiveRight&) = delete;
  MachReceiveRight& operator=(const MachReceiveRight&) = delete;

  std::uint32_t name() const { return static_cast<std::uint32_t>(receive_.get()); }

  // Waits for one message until `deadline` (none: without a limit).
  std::variant<MachMessage, MachReceiveError> receive(
      std::optional<std::chrono::steady_clock::time_point> deadline);

  // Ends every wait on the right, now and later, and takes its name out of
  // the name space. Idempotent.
  void destroy();
  bool isDestroyed() const { return destroyed_; }

 private:
  MachReceiveRight(UniqueFd receive, UniqueFd send, UniqueFd destroyed);
  friend class MachPortNameSpace;

  UniqueFd receive_;
  std::shared_ptr<const UniqueFd> send_;  // what make-send hands out
  std::shared_ptr<MachReceiveRightLifetime> lifetime_;
  std::atomic<bool> destroyed_{false};
};

// The port object a caller keeps for its receive right: dropping (or
// invalidating) it destroys the right.
class MachPort {
 public:
  // A port with a fresh receive right; none when no right can be allocated.
  static std::shared_ptr<MachPort> port();
  ~MachPort() { invalidate(); }
  MachPort(const MachPort&) = delete;
  MachPort& operator=(const MachPort&) = delete;

  // The right's name in this process; 0 once invalidated.
  std::uint32_t machPort() const;
  void invalidate();
  // For a wait that must not keep the port itself alive.
  const std::shared_ptr<MachReceiveRight>& receiveRight() const { return right_; }

 private:
  explicit MachPort(std::shared_ptr<MachReceiveRight> right) : right_(std::move(right)) {}

  std::shared_ptr<MachReceiveRight> right_;
};

// Makes a send right under the receive right's own name, as inserting a
// make-send right under the same name does. kInvalidName for a name that
// holds no receive right.
KernReturn machPortInsertSendRight(std::uint32_t name);

// Takes a send right received in a message into the name space; answers its
// name (0 for no descriptor). The name space owns it until deallocated.
std::uint32_t machPortInsertReceivedSendRight(UniqueFd right);

// The send right under `name` (made by machPortInsertSendRight, or received),
// shared for as long as the caller sends on it; none when there is none.
std::shared_ptr<const UniqueFd> machPortSendRight(std::uint32_t name);

// The life of the receive right under `name`, shared for as long as the
// caller watches it; none when `name` holds no receive right (any more).
std::shared_ptr<const MachReceiveRightLifetime> machPortReceiveRightLifetime(std::uint32_t name);

// Drops a received send right (a receive right goes with its port object).
KernReturn machPortDeallocate(std::uint32_t name);

}  // namespace korvo::platform
