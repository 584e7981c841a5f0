/*
 * Maps each ClipboardError to the fixed message thrown to the script side; a value outside the
 * four cases falls through to an empty view.
 */
#include "apps/desktop/native/pastewell/clipboard_error.h"

namespace korvo::pastewell {

std::string_view clipboardErrorMessage(ClipboardError error) {
  switch (error) {
    case ClipboardError::kBadArguments:
      return "结构化剪贴板参数无效。";
    case ClipboardError::kNoExternalFormat:
      return "结构化剪贴板缺少外部格式。";
    case ClipboardError::kWriteFailed:
      return "无法写入 macOS 剪贴板。";
    case ClipboardError::kReadFailed:
      return "无法读取 macOS 剪贴板。";
  }
  return {};
}

}  // namespace korvo::pastewell
