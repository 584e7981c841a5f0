/*
 * Keeps an item's representations in a list searched in order by type. Set overwrites a match in
 * place, so an item built only through it holds each type once.
 */
#include "platform/pasteboard/pasteboard_item.h"

#include <algorithm>

namespace korvo::platform {

void PasteboardItem::set(std::string_view type, std::string_view data) {
  auto existing = std::find_if(representations.begin(), representations.end(),
                               [&](const auto& entry) { return entry.first == type; });
  if (existing != representations.end()) {
    existing->second = data;
  } else {
    representations.emplace_back(type, data);
  }
}

// The view points into the stored string, so it lasts only until that representation is replaced
// or the item changes.
std::optional<std::string_view> PasteboardItem::get(std::string_view type) const {
  for (const auto& [name, data] : representations) {
    if (name == type) return data;
  }
  return std::nullopt;
}

}  // namespace korvo::platform
