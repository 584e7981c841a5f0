// The failures of the quick-note clipboard and the fixed messages the script
// side sees for them. Used by the clipboard logic and its binding; any thread.
#pragma once

#include <string_view>

namespace korvo::pastewell {

enum class ClipboardError {
  kBadArguments,      // wrong count, payload or path list
  kNoExternalFormat,  // neither a text nor a path to show other applications
  kWriteFailed,       // the pasteboard refused the write
  kReadFailed,        // what was read cannot be made into JSON text
};

std::string_view clipboardErrorMessage(ClipboardError error);

}  // namespace korvo::pastewell
