// The quick-note clipboard: a private payload beside ordinary text or file
// references, so that other applications paste the text or the files while
// the app recognises its own content. Called by the pastewell binding on the
// script thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/desktop/native/pastewell/clipboard_error.h"
#include "platform/pasteboard/pasteboard.h"

namespace korvo::pastewell {

inline constexpr std::string_view kQuickNoteType = "com.korvo.app.quick-note.v1";

struct QuickNote {
  std::string payload;
  std::optional<std::string> text;     // present: text mode, the paths are not used
  std::vector<std::string> filePaths;  // file mode: one item per path
};

// Text mode: one item, the payload then the text. File mode: one file-URL item
// per path, the first also carrying the payload after its URL.
std::vector<platform::PasteboardItem> quickNoteItems(const QuickNote& note);

// The change count as the script side's token: decimal, a sign only when negative.
std::string changeCountToken(std::int64_t changeCount);

// Clears the pasteboard, then writes the items in one call; answers the token
// of this write's own change, which no other write answers. A failed write
// leaves the pasteboard cleared, or another writer's when its clear came
// between ours and our write; a writer that keeps the pasteboard past a
// bounded wait fails it too.
std::variant<std::string, ClipboardError> writeQuickNote(platform::Pasteboard& board,
                                                         const QuickNote& note);

// {"payload": ..., "filePaths": [...]} as compact JSON, or nothing when the
// pasteboard holds no quick note (a change under way, or stalled, has none),
// or none that held still while it was read. Never waits for a writer.
std::variant<std::optional<std::string>, ClipboardError> readQuickNote(
    const platform::Pasteboard& board);

}  // namespace korvo::pastewell
