// The pasteboard's file formats. The items file: a header line with the change
// count the items were written under and the item count, then per item its
// representation count and each type and data with their byte lengths, so any
// bytes survive. The change-count file: the count on one line. Pure functions,
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pasteboard/pasteboard_item.h"

namespace korvo::platform {

struct PasteboardContents {
  std::int64_t changeCount = 0;
  std::vector<PasteboardItem> items;

  bool operator==(const PasteboardContents&) const = default;
};

std::string encodePasteboardItems(const PasteboardContents& contents);
// Nothing for text that is not exactly one encoded items file.
std::optional<PasteboardContents> decodePasteboardItems(std::string_view text);

std::string encodeChangeCount(std::int64_t count);
// Nothing for text that is not exactly one encoded count.
std::optional<std::int64_t> decodeChangeCount(std::string_view text);

}  // namespace korvo::platform
