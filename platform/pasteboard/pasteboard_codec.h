// The pasteboard's file format: a header line with the change count and the
// item count, then per item its representation count and each type and data
// with their byte lengths, so any bytes survive. Pure functions, any thread.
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

std::string encodePasteboard(const PasteboardContents& contents);
// Nothing for text that is not exactly one encoded pasteboard.
std::optional<PasteboardContents> decodePasteboard(std::string_view text);

}  // namespace korvo::platform
