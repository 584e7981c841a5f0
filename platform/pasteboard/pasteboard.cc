/*
 * Implements the pasteboard handle over a PasteboardStore opened by name on each call. Clears and
 * writes go through the store's update, whose callback edits the contents and returns whether to
 * keep the change. Reads go through read or changeCount. The only state a handle keeps is the
 * count its last clear made, which ties its later writes to that clear.
 */
#include "platform/pasteboard/pasteboard.h"

#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>

#include <limits>

#include "platform/pasteboard/pasteboard_state.h"
#include "platform/pasteboard/pasteboard_store.h"

namespace korvo::platform {
namespace {

// Walks the bytes one code point at a time with rapidjson's UTF-8 decoder; any invalid sequence
// gives false, and empty input counts as UTF-8.
bool isUtf8(std::string_view bytes) {
  rapidjson::MemoryStream stream(bytes.data(), bytes.size());
  while (stream.Tell() < bytes.size()) {
    unsigned codepoint = 0;
    if (!rapidjson::UTF8<char>::Decode(stream, &codepoint)) return false;
  }
  return true;
}

}  // namespace

Pasteboard Pasteboard::general() { return Pasteboard("general"); }

std::optional<std::int64_t> Pasteboard::clearContents() {
  std::int64_t count = 0;
  const bool written = PasteboardStore(name_).update(StoreItems::kSkipped, [&](PasteboardContents& contents) {
    // A count that cannot advance is damage like any other: it starts again,
    // as a lost one does.
    count = contents.changeCount < std::numeric_limits<std::int64_t>::max() ? contents.changeCount + 1 : 1;
    contents.changeCount = count;
    return true;
  });
  if (!written) return std::nullopt;
  // This is recorded only after the store accepted the change, so a failed clear leaves the
  // handle's earlier value.
  clearedAt_ = count;
  return count;
}

bool Pasteboard::writeItems(const std::vector<PasteboardItem>& items) const {
  if (pasteboard_state::writesRefused()) return false;
  return PasteboardStore(name_).update(StoreItems::kRead, [&](PasteboardContents& contents) {
    // If another clear has moved the count on since this handle's own, the callback declines and
    // nothing is written.
    if (clearedAt_ && contents.changeCount != *clearedAt_) return false;
    contents.items.insert(contents.items.end(), items.begin(), items.end());
    return true;
  });
}

std::vector<PasteboardItem> Pasteboard::items() const { return PasteboardStore(name_).read().items; }

std::optional<std::string> Pasteboard::stringForType(std::string_view type) const {
  const PasteboardContents contents = PasteboardStore(name_).read();
  if (contents.items.empty()) return std::nullopt;
  // Only the first item is consulted, even when later items carry the type.
  const auto data = contents.items.front().get(type);
  if (!data || !isUtf8(*data)) return std::nullopt;
  return std::string(*data);
}

std::vector<std::string> Pasteboard::fileURLs() const {
  std::vector<std::string> urls;
  for (const PasteboardItem& item : items()) {
    if (const auto url = item.get(kPasteboardTypeFileURL)) urls.emplace_back(*url);
  }
  return urls;
}

std::int64_t Pasteboard::changeCount() const { return PasteboardStore(name_).changeCount(); }

}  // namespace korvo::platform
