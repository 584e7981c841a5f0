// The pastewell addon: writeClipboard, readClipboard and getClipboardToken over
// the general pasteboard. Every function runs synchronously on the script
// thread and throws a plain Error with a fixed message on failure.
#include <node_api.h>

#include <optional>
#include <string>
#include <vector>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"
#include "addon-support/js_value.h"
#include "addon-support/read_string_arg.h"
#include "apps/desktop/native/pastewell/quick_note_clipboard.h"

namespace korvo::pastewell {
namespace {

napi_value throwError(napi_env env, ClipboardError error) {
  napi_throw_error(env, nullptr, std::string(clipboardErrorMessage(error)).c_str());
  return nullptr;
}

// Every element must be a string. A path is refused when it holds a NUL
// character (cut there, it would name another file) or is empty (no file).
std::optional<std::vector<std::string>> readPathList(napi_env env, napi_value list) {
  bool isArray = false;
  std::uint32_t length = 0;
  if (napi_is_array(env, list, &isArray) != napi_ok || !isArray ||
      napi_get_array_length(env, list, &length) != napi_ok) {
    return std::nullopt;
  }
  std::vector<std::string> paths;
  for (std::uint32_t i = 0; i < length; ++i) {
    napi_value element;
    if (napi_get_element(env, list, i, &element) != napi_ok) return std::nullopt;
    auto path = addon::readStringArg(env, element, addon::EmbeddedNul::kKeep);
    if (!path || path->empty() || path->find('\0') != std::string::npos) return std::nullopt;
    paths.push_back(std::move(*path));
  }
  return paths;
}

napi_value writeClipboard(napi_env env, napi_callback_info info) {
  std::size_t argc = 3;
  napi_value argv[3] = {};
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok || argc != 3) {
    return throwError(env, ClipboardError::kBadArguments);
  }
  auto payload = addon::readStringArg(env, argv[0]);
  if (!payload) return throwError(env, ClipboardError::kBadArguments);
  auto paths = readPathList(env, argv[2]);
  if (!paths) return throwError(env, ClipboardError::kBadArguments);

  const QuickNote note{std::move(*payload), addon::readStringArg(env, argv[1]), std::move(*paths)};
  platform::Pasteboard board = platform::Pasteboard::general();
  const auto written = writeQuickNote(board, note);
  if (const auto* error = std::get_if<ClipboardError>(&written)) return throwError(env, *error);
  return addon::stringValue(env, std::get<std::string>(written));
}

napi_value readClipboard(napi_env env, napi_callback_info) {
  const auto read = readQuickNote(platform::Pasteboard::general());
  if (const auto* error = std::get_if<ClipboardError>(&read)) return throwError(env, *error);
  return addon::stringOrNull(env, std::get<std::optional<std::string>>(read));
}

napi_value getClipboardToken(napi_env env, napi_callback_info) {
  return addon::stringValue(env, changeCountToken(platform::Pasteboard::general().changeCount()));
}

napi_value registerModule(napi_env env, napi_value exports) {
  static constexpr addon::ExportEntry kTable[] = {
      {"writeClipboard", writeClipboard},
      {"readClipboard", readClipboard},
      {"getClipboardToken", getClipboardToken},
  };
  return addon::installExportTable(env, exports, kTable) == napi_ok ? exports : nullptr;
}

}  // namespace
}  // namespace korvo::pastewell

KORVO_ADDON_INIT(korvo::pastewell::registerModule)
