#include "platform/defaults/user_defaults.h"

#include <map>
#include <memory>

#include "common/utf8.h"
#include "platform/defaults/suite_name.h"

namespace korvo::platform {

UserDefaults* UserDefaults::suite(std::string_view name) {
  if (!isValidSuiteName(name)) return nullptr;
  // Never destroyed, so that no thread can outlive its suite while the process exits.
  static auto* registry_mutex = new std::mutex;
  static auto* registry = new std::map<std::string, std::unique_ptr<UserDefaults>, std::less<>>;
  std::lock_guard lock(*registry_mutex);
  auto it = registry->find(name);
  if (it == registry->end()) {
    it = registry->emplace(std::string(name), std::unique_ptr<UserDefaults>(new UserDefaults(std::string(name)))).first;
  }
  return it->second.get();
}

void UserDefaults::setObject(std::string_view key, DefaultsValue value) {
  if (auto* text = std::get_if<std::string>(&value)) *text = repair_utf8(*text);
  std::lock_guard lock(mutex_);
  pending_.insert_or_assign(repair_utf8(key), std::move(value));
}

void UserDefaults::setString(std::string_view key, std::string_view value) {
  setObject(key, DefaultsValue(std::string(value)));
}

void UserDefaults::removeObjectForKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  pending_.insert_or_assign(repair_utf8(key), std::nullopt);
}

std::optional<DefaultsValue> UserDefaults::objectForKey(std::string_view key) {
  const std::string stored_key = repair_utf8(key);  // as the setters stored it
  std::lock_guard lock(mutex_);
  if (auto change = pending_.find(stored_key); change != pending_.end()) return change->second;
  const auto& entries = persisted();
  if (auto found = entries.find(stored_key); found != entries.end()) return found->second;
  return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) {
  auto value = objectForKey(key);
  if (auto* text = value ? std::get_if<std::string>(&*value) : nullptr) return std::move(*text);
  return std::nullopt;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  auto entries = pending_.empty() ? file_.read() : file_.merge(pending_);
  if (!entries) return false;
  persisted_ = std::move(*entries);
  loaded_ = true;
  pending_.clear();
  return true;
}

const DefaultsEntries& UserDefaults::persisted() {
  // A failed first read leaves the object unloaded, so the next read tries again.
  if (!loaded_) {
    if (auto entries = file_.read()) {
      persisted_ = std::move(*entries);
      loaded_ = true;
    }
  }
  return persisted_;
}

}  // namespace korvo::platform
