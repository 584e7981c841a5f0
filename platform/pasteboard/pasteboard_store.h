// Where a named pasteboard lives: <runtime>/korvo-pasteboard/<name> holds the
// items with the change count they were written under, and <name>.count the
// change count (folder 0700, files 0600), apart so that the count reads alone
// and damaged items do not take it with them. Writers take <name>.lock for a
// bounded time and replace each file whole by rename, so readers need no lock
// and never wait. Used by Pasteboard; any thread or process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/pasteboard/pasteboard_codec.h"

namespace korvo::platform {

// Whether a change is given the items on file, or none when it replaces them
// whatever they are, so that clearing a large note costs nothing to decode.
enum class StoreItems { kRead, kSkipped };

class PasteboardStore {
 public:
  // How long a change waits for another writer: one that stalls or is stopped
  // while it holds the store keeps the others out no longer. Writing a large
  // note holds the store for a while, and is waited for.
  static constexpr std::chrono::milliseconds kLockWait{2000};

  explicit PasteboardStore(std::string name) : name_(std::move(name)) {}

  // What the files hold. The count is the count file's; when that is missing
  // or damaged, the count the items were written under; else 0. Missing,
  // unreadable or damaged items read as none, and so do items written under
  // another count (a change under way, stalled or cut short). Reading creates
  // nothing: with no folder (its session ended) there is no store, and the
  // count is 0.
  PasteboardContents read() const;

  // The count as read() answers it; the items are read only when the count
  // file cannot be.
  std::int64_t changeCount() const;

  // Under the lock: reads (the items as `items` says), lets `change` edit the
  // contents, and replaces the files with them unless `change` answers false.
  // False when `change` refused, another writer held the lock past kLockWait,
  // or the store could not be written; the items are then as they were (a
  // count already written stays: a change too many, never one too few).
  bool update(StoreItems items, const std::function<bool(PasteboardContents&)>& change) const;

 private:
  std::string name_;
};

}  // namespace korvo::platform
