// A handler's slot: the channel script installed last, shared by the script
// threads that replace or abort it, the main thread that sends on it, and the
// thread on which Node ends it (its finalizer) when it closes or when the
// environment that made it goes. Over any channel type with send and abort,
// so that tests can play Node's part.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace korvo::pipdeck {

template <typename Channel>
class ChannelSlot {
 public:
  // Aborts the installed channel, then installs the one `make` answers, made
  // in `owner` (the environment). `make` is given the finalizer data its
  // channel must hand to finalized(); it stays the slot's when no channel is
  // made. `make` runs outside the slot's lock, as making a channel can run
  // script (async hooks) that reaches this slot again; a channel such a
  // nested call installed meanwhile is aborted when this one is installed.
  template <typename Make>
  void replace(const void* owner, Make make) {
    abort();
    auto ticket = std::make_unique<Ticket>(Ticket{this, 0});
    std::optional<Channel> made = make(static_cast<void*>(ticket.get()));
    if (!made) return;
    std::lock_guard lock(mutex_);
    if (channel_) channel_->abort();  // one a nested call installed
    channel_ = std::move(made);
    ticket->generation = ++generation_;
    ticket.release();  // the channel's finalizer frees it
    owner_ = owner;
  }

  // Aborts the installed channel and empties the slot.
  void abort() {
    std::lock_guard lock(mutex_);
    abortLocked();
  }

  // Dropped without a channel; a channel that refuses it (closing) frees it.
  template <typename Payload>
  void send(Payload payload) {
    std::lock_guard lock(mutex_);
    if (channel_) channel_->send(std::move(payload));
  }

  // The teardown of `owner`: Node ends the channels made in it itself.
  void forget(const void* owner) {
    std::lock_guard lock(mutex_);
    if (owner_ == owner) channel_.reset();
  }

  // A channel's finalizer, with the data replace() gave `make`: the slot lets
  // go of it unless a later channel took its place.
  static void finalized(void* finalizeData) {
    const std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(finalizeData));
    ChannelSlot& slot = *ticket->slot;
    std::lock_guard lock(slot.mutex_);
    if (slot.generation_ == ticket->generation) slot.channel_.reset();
  }

 private:
  // Under the lock: once the slot lets go of a channel, Node may end it on its
  // environment's thread, and its finalizer waits for this lock. Abort neither
  // blocks nor calls back.
  void abortLocked() {
    if (channel_) channel_->abort();
    channel_.reset();
  }

  // Which of the slot's channels a finalizer speaks for: set as its channel
  // is installed, before which Node cannot end it (it was made on this
  // thread, which runs no script until then).
  struct Ticket {
    ChannelSlot* slot;
    std::uint64_t generation;
  };

  std::mutex mutex_;
  std::optional<Channel> channel_;
  const void* owner_ = nullptr;
  std::uint64_t generation_ = 0;
};

}  // namespace korvo::pipdeck
