// Where a named pasteboard lives: <runtime>/korvo-pasteboard/<name> (folder
// 0700, file 0600). Writers take <name>.lock and replace the file whole by
// rename, so readers need no lock. Used by Pasteboard; any thread or process.
#pragma once

#include <functional>
#include <string>

#include "platform/pasteboard/pasteboard_codec.h"

namespace korvo::platform {

class PasteboardStore {
 public:
  explicit PasteboardStore(std::string name) : name_(std::move(name)) {}

  // What the file holds; a missing, unreadable or damaged file reads as empty.
  PasteboardContents read() const;

  // Under the lock: reads, lets `change` edit the contents, and replaces the
  // file with them unless `change` answers false. False when `change` refused
  // or the store could not be written; the file is then as it was.
  bool update(const std::function<bool(PasteboardContents&)>& change) const;

 private:
  std::string name_;
};

}  // namespace korvo::platform
