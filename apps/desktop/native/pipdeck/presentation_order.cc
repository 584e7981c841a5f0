/*
 * Keeps keys back to front in a slot vector plus a key-to-slot map. Erasing blanks a slot instead
 * of shifting the rest, trailing blanks are popped, and closeUpIfSparse compacts and renumbers
 * once blanks outnumber both the keys and 16. Walks skip blank slots and count each key they land
 * on.
 */
#include "apps/desktop/native/pipdeck/presentation_order.h"

#include <algorithm>
#include <utility>

namespace korvo::pipdeck {

PresentationOrder::PresentationOrder(std::initializer_list<std::string> keys) {
  for (const std::string& key : keys) push_back(key);
}

void PresentationOrder::push_back(std::string key) {
  if (key.empty()) return;
  // Erasing first is what moves a key already present to the front.
  erase(key);
  slotOf_.emplace(key, slots_.size());
  slots_.push_back(std::move(key));
}

bool PresentationOrder::erase(const std::string& key) {
  const auto found = slotOf_.find(key);
  if (found == slotOf_.end()) return false;
  slots_[found->second].clear();
  slotOf_.erase(found);
  while (!slots_.empty() && slots_.back().empty()) slots_.pop_back();
  closeUpIfSparse();
  return true;
}

void PresentationOrder::clear() {
  slots_.clear();
  slotOf_.clear();
}

PresentationOrder::const_iterator PresentationOrder::begin() const {
  const auto first = std::find_if(slots_.begin(), slots_.end(), [](const std::string& key) { return !key.empty(); });
  const auto slot = static_cast<std::size_t>(first - slots_.begin());
  countStep(slot, false);
  return {this, slot};
}

PresentationOrder::const_reverse_iterator PresentationOrder::rbegin() const {
  // The last slot always holds a key.
  const std::size_t slot = slots_.empty() ? endSlot(true) : slots_.size() - 1;
  countStep(slot, true);
  return {this, slot};
}

std::vector<std::string> PresentationOrder::keys() const { return {begin(), end()}; }

bool operator==(const PresentationOrder& order, const std::vector<std::string>& keys) {
  return order.size() == keys.size() && std::equal(keys.begin(), keys.end(), order.begin());
}

void PresentationOrder::closeUpIfSparse() {
  // Example: with 10 keys compaction waits for 17 empty slots; with 20 keys, for 21.
  if (slots_.size() - slotOf_.size() <= std::max<std::size_t>(slotOf_.size(), 16)) return;
  std::erase_if(slots_, [](const std::string& key) { return key.empty(); });
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) slotOf_[slots_[slot]] = slot;
}

}  // namespace korvo::pipdeck
