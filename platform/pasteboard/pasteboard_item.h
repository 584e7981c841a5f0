// One pasteboard item: the same content under several types, in the order they
// were set. Plain data, built by whoever writes to the pasteboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvo::platform {

struct PasteboardItem {
  // Type and bytes, in the order set.
  std::vector<std::pair<std::string, std::string>> representations;

  // Replaces the representation of `type`, keeping its place, or appends it.
  void set(std::string_view type, std::string_view data);
  std::optional<std::string_view> get(std::string_view type) const;

  bool operator==(const PasteboardItem&) const = default;
};

}  // namespace korvo::platform
