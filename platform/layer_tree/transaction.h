// Layer transactions: changes made between begin and commit reach the screen
// together, and with actions disabled they make no implicit animation. Each
// thread has its own stack of transactions, as on the platform.
#pragma once

#include <cstdint>
#include <functional>

namespace korvo::platform {

class Layer;

class Transaction {
 public:
  static void begin();
  // Ends the innermost transaction; the outermost one lays out the layers whose
  // bounds changed inside it. A commit without a begin does nothing.
  static void commit();
  // Pushes what was committed to the screen now rather than at the end of the
  // run-loop turn; lays out pending layers first.
  static void flush();
  // Calls `observer` after every flush, on the flushing thread: the screen
  // taking what was committed. Any thread registers and removes.
  static std::uint64_t addFlushObserver(std::function<void()> observer);
  static void removeFlushObserver(std::uint64_t id);

  // For the innermost open transaction, and those it opens; with no open
  // transaction it does nothing.
  static void setDisableActions(bool disable);
  static bool disableActions();

 private:
  friend class Layer;
  // Counts an implicit animation unless actions are disabled.
  static void noteAnimatableChange();
  // Whether `layer` waits for the outermost commit to lay out; false when no
  // transaction is open, so the caller lays it out now.
  static bool deferLayout(Layer& layer);
};

// begin on construction, with actions disabled unless told otherwise; commit on
// destruction.
class ScopedTransaction {
 public:
  explicit ScopedTransaction(bool disableActions = true) {
    Transaction::begin();
    Transaction::setDisableActions(disableActions);
  }
  ~ScopedTransaction() { Transaction::commit(); }
  ScopedTransaction(const ScopedTransaction&) = delete;
  ScopedTransaction& operator=(const ScopedTransaction&) = delete;
};

}  // namespace korvo::platform
