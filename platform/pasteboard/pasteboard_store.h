// Where a named pasteboard lives: <runtime>/korvo-pasteboard/<name> holds the
// items with the change count they were written under, and <name>.count the
// change count (folder 0700, files 0600), apart so that damaged items do not
// take the count with them. Writers take <name>.lock and replace each file
// whole by rename, so readers need no lock. Used by Pasteboard; any thread or
// process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/pasteboard/pasteboard_codec.h"

namespace korvo::platform {

class PasteboardStore {
 public:
  explicit PasteboardStore(std::string name) : name_(std::move(name)) {}

  // What the files hold; missing, unreadable or damaged items read as none,
  // and so do items written under another count than the count file's (a
  // change under way or cut short). The count never reads below one this
  // process has seen in the store, whatever became of the count file.
  // Reading creates nothing: with no folder (its session ended) there is no
  // store, and the count is 0.
  PasteboardContents read() const;

  // Under the lock: reads, lets `change` edit the contents, and replaces the
  // files with them unless `change` answers false. False when `change` refused
  // or the store could not be written; the items are then as they were (a
  // count already written stays: a change too many, never one too few).
  bool update(const std::function<bool(PasteboardContents&)>& change) const;

 private:
  std::string name_;
};

}  // namespace korvo::platform
