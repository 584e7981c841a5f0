// One defaults suite on disk: <config>/korvo-defaults/<suite>.json (folder 0700,
// files 0600), with <suite>.json.lock serialising writers across processes.
// Called by UserDefaults under its own mutex; holds no state between calls.
#pragma once

#include <string>
#include <utility>

#include "platform/defaults/defaults_value.h"
#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

class SuiteFile {
 public:
  explicit SuiteFile(std::string suite_name) : suite_name_(std::move(suite_name)) {}

  // What the file holds now. A missing file or folder reads as empty, and so does a
  // damaged file (see merge). Creates nothing and takes no lock: writers replace the
  // file whole, by rename.
  FsResult<DefaultsEntries> read() const;

  // Under the lock: re-reads the file, applies `changes` key by key (other keys stay as
  // another writer left them), writes a temporary file, fsyncs it, renames it over the
  // file and fsyncs the folder. Answers what the file now holds. A damaged file is kept
  // aside as <suite>.json.corrupt (one generation) and replaced. On failure the file is
  // as it was.
  FsResult<DefaultsEntries> merge(const PendingChanges& changes) const;

 private:
  std::string suite_name_;
};

}  // namespace korvo::platform
