// User defaults with suites: typed values under string keys, per user and shared between
// processes; one object per suite name, changes pending in memory until synchronize().
// Used by the publishers and readers of stored settings; any thread (each object locks).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/defaults/defaults_value.h"
#include "platform/defaults/suite_file.h"

namespace korvo::platform {

class UserDefaults {
 public:
  // This process's object for `name`, created on first use and kept until the process
  // ends; the same object for the same name. Nothing (nullptr) for a name that
  // isValidSuiteName refuses. Touches no file.
  static UserDefaults* suite(std::string_view name);

  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // Setters only record a pending change. Strings and keys that are not UTF-8 are
  // repaired (common/utf8.h), because the file is JSON; readers and removal
  // repair the key the same way, so a key reads back as it was set.
  void setObject(std::string_view key, DefaultsValue value);
  void setString(std::string_view key, std::string_view value);
  void removeObjectForKey(std::string_view key);

  // The pending change for `key`, else what the file held at the last synchronize (the
  // first read of a fresh object reads the file). Nothing when absent.
  std::optional<DefaultsValue> objectForKey(std::string_view key);
  // Nothing also when the value is not a string.
  std::optional<std::string> stringForKey(std::string_view key);

  // Writes the pending changes, if any, merged key by key into the file under its lock,
  // then takes every other key from the file, so that other processes' writes become
  // visible. A damaged file (not JSON, not UTF-8, not an object, nested too deep) reads
  // as empty and is replaced by the next write. False on any I/O failure or refused file,
  // with the pending changes kept for the next call.
  // Changes never synchronized are lost when the process ends.
  bool synchronize();

 private:
  explicit UserDefaults(std::string name) : file_(std::move(name)) {}

  const DefaultsEntries& persisted();  // requires mutex_

  std::mutex mutex_;
  SuiteFile file_;
  bool loaded_ = false;
  DefaultsEntries persisted_;
  PendingChanges pending_;
};

}  // namespace korvo::platform
