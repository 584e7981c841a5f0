// The general pasteboard: items of typed representations and a change count,
// shared by every process of the user. Called by the clipboard addon on the
// script thread; a handle is used by one thread at a time, and other handles
// and processes use the pasteboard at the same time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pasteboard/pasteboard_item.h"

namespace korvo::platform {

// The platform's standard types, under the names the store keeps them by.
inline constexpr std::string_view kPasteboardTypeString = "text/plain;charset=utf-8";
inline constexpr std::string_view kPasteboardTypeFileURL = "text/uri-list";

class Pasteboard {
 public:
  static Pasteboard general();

  // Empties the pasteboard and counts one change; answers the new count, or
  // nothing when the store could not be written or another writer kept it
  // past a bounded wait. This handle's later writes belong to this clear.
  // After the largest count the count starts again at 1, as after a lost one.
  std::optional<std::int64_t> clearContents();

  // Appends the items in one all-or-nothing step; the change count stays.
  // Refused as a clear is, or when a clear by another handle or process came
  // after this handle's own: the pasteboard is then that writer's. A handle
  // that never cleared appends to whatever is there.
  bool writeItems(const std::vector<PasteboardItem>& items) const;

  std::vector<PasteboardItem> items() const;

  // The first item's representation of `type` as text: nothing when the first
  // item lacks it or it is not UTF-8.
  std::optional<std::string> stringForType(std::string_view type) const;

  // The file URL of every item that carries one, in item order.
  std::vector<std::string> fileURLs() const;

  // 0 before the first change; read alone, whatever the items weigh. It is
  // the store's, never one this process remembers: damaged or refused items
  // read as none but keep it, a damaged count file reads as the count the
  // items were written under, and a count lowered or lost goes on from where
  // the store has it. Reads take no lock: while another writer stalls in a
  // change, they answer its new count and no items.
  std::int64_t changeCount() const;

 private:
  explicit Pasteboard(std::string name) : name_(std::move(name)) {}

  std::string name_;
  std::optional<std::int64_t> clearedAt_;  // the count this handle's last clear made
};

}  // namespace korvo::platform
