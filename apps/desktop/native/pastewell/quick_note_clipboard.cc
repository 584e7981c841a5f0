#include "apps/desktop/native/pastewell/quick_note_clipboard.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/pasteboard/file_url.h"

namespace korvo::pastewell {

namespace {

// The payload and the file URLs are two reads, and another process may write
// between them: a read counts only when the change count held still across
// it. A pasteboard that keeps changing is given up on after a few tries.
constexpr int kReadTries = 4;

std::variant<std::optional<std::string>, ClipboardError> quickNoteJson(
    std::string_view payload, const std::vector<std::string>& fileURLs) {
  // Encoding is validated: a path read back from a URL may be any bytes, and
  // such a path cannot be told to the script side as text.
  using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                   rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  auto string = [&writer](std::string_view text) {
    return writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  };
  bool ok = writer.StartObject() && string("payload") && string(payload) &&
            string("filePaths") && writer.StartArray();
  for (const std::string& url : fileURLs) {
    if (const auto path = platform::pathFromFileURL(url)) ok = ok && string(*path);
  }
  ok = ok && writer.EndArray() && writer.EndObject();
  if (!ok) return ClipboardError::kReadFailed;
  return std::optional<std::string>(std::string(buffer.GetString(), buffer.GetSize()));
}

}  // namespace

std::vector<platform::PasteboardItem> quickNoteItems(const QuickNote& note) {
  std::vector<platform::PasteboardItem> items;
  if (note.text) {
    platform::PasteboardItem& item = items.emplace_back();
    item.set(kQuickNoteType, note.payload);
    item.set(platform::kPasteboardTypeString, *note.text);
    return items;
  }
  for (const std::string& path : note.filePaths) {
    items.emplace_back().set(platform::kPasteboardTypeFileURL, platform::fileURLFromPath(path));
  }
  if (!items.empty()) items.front().set(kQuickNoteType, note.payload);
  return items;
}

std::string changeCountToken(std::int64_t changeCount) { return std::to_string(changeCount); }

std::variant<std::string, ClipboardError> writeQuickNote(platform::Pasteboard& board,
                                                         const QuickNote& note) {
  if (!note.text && note.filePaths.empty()) return ClipboardError::kNoExternalFormat;
  const std::vector<platform::PasteboardItem> items = quickNoteItems(note);
  // The token is our clear's count: the items are taken only while the
  // pasteboard is still that clear's, and a count read after them may already
  // be another writer's.
  const std::optional<std::int64_t> cleared = board.clearContents();
  if (!cleared || !board.writeItems(items)) return ClipboardError::kWriteFailed;
  return changeCountToken(*cleared);
}

std::variant<std::optional<std::string>, ClipboardError> readQuickNote(
    const platform::Pasteboard& board) {
  for (int tries = 0; tries < kReadTries; ++tries) {
    const std::int64_t countBefore = board.changeCount();
    const std::optional<std::string> payload = board.stringForType(kQuickNoteType);
    if (!payload) return std::nullopt;
    const std::vector<std::string> fileURLs = board.fileURLs();
    if (board.changeCount() == countBefore) return quickNoteJson(*payload, fileURLs);
  }
  return std::nullopt;
}

}  // namespace korvo::pastewell
