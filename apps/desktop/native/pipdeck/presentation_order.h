// The cards' stacking order: presentation keys from the back card to the
// front one, each at most once. Putting a key in front, taking one out and
// asking whether one is there take the same time however many keys it holds;
// walking it counts the keys it passes, so that a test can see how much of
// the order a change walked. Owned by the presentation host; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvo::pipdeck {

class PresentationOrder {
 public:
  // Walks the keys back to front, or with `kFrontToBack` the other way.
  template <bool kFrontToBack>
  class Walk {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;

    Walk() = default;
    reference operator*() const { return order_->slots_[slot_]; }
    pointer operator->() const { return &order_->slots_[slot_]; }
    Walk& operator++() {
      do {
        if constexpr (kFrontToBack) {
          --slot_;
        } else {
          ++slot_;
        }
      } while (slot_ != order_->endSlot(kFrontToBack) && order_->slots_[slot_].empty());
      order_->countStep(slot_, kFrontToBack);
      return *this;
    }
    Walk operator++(int) {
      Walk before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Walk& a, const Walk& b) { return a.slot_ == b.slot_; }

   private:
    friend class PresentationOrder;
    Walk(const PresentationOrder* order, std::size_t slot) : order_(order), slot_(slot) {}

    const PresentationOrder* order_ = nullptr;
    std::size_t slot_ = 0;
  };
  using const_iterator = Walk<false>;
  using iterator = const_iterator;
  using const_reverse_iterator = Walk<true>;

  PresentationOrder() = default;
  PresentationOrder(std::initializer_list<std::string> keys);

  // Puts `key` in front; a key already in the order moves there. An empty
  // key is no key and is not stored. Taken by value: a key that a walk of
  // this order yields is cleared from its slot on the way.
  void push_back(std::string key);
  // Takes `key` out; false when it was not there.
  bool erase(const std::string& key);
  bool contains(const std::string& key) const { return slotOf_.contains(key); }
  std::size_t size() const { return slotOf_.size(); }
  bool empty() const { return slotOf_.empty(); }
  void clear();
  // The front key; the order must not be empty.
  const std::string& back() const { return slots_.back(); }

  const_iterator begin() const;
  const_iterator end() const { return {this, endSlot(false)}; }
  const_reverse_iterator rbegin() const;
  const_reverse_iterator rend() const { return {this, endSlot(true)}; }

  std::vector<std::string> keys() const;
  // How many keys the walks so far have looked at.
  std::uint64_t keysWalked() const { return keysWalked_; }

  friend bool operator==(const PresentationOrder& order, const std::vector<std::string>& keys);

 private:
  // Removed keys leave an empty slot behind until there are as many empty
  // slots as keys; then the slots close up, which spreads the cost over the
  // removals that left them.
  void closeUpIfSparse();
  // Where a walk ends: past the front, or (front to back) before the back.
  std::size_t endSlot(bool frontToBack) const { return frontToBack ? static_cast<std::size_t>(-1) : slots_.size(); }
  void countStep(std::size_t slot, bool frontToBack) const {
    if (slot != endSlot(frontToBack)) ++keysWalked_;
  }

  std::vector<std::string> slots_;  // back to front; never ends in an empty slot
  std::unordered_map<std::string, std::size_t> slotOf_;
  mutable std::uint64_t keysWalked_ = 0;
};

}  // namespace korvo::pipdeck
