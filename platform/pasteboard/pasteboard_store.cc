#include "platform/pasteboard/pasteboard_store.h"

#include <optional>

#include "platform/runtime_dirs/private_file.h"
#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {
namespace {

std::optional<std::string> folder() {
  auto runtime = runtimeDirectory();
  if (!runtime) return std::nullopt;
  auto sub = privateSubdirectory(*runtime, "korvo-pasteboard");
  if (!sub) return std::nullopt;
  return *sub;
}

PasteboardContents readContents(const std::string& path) {
  auto text = readPrivateFile(path);
  if (!text || !*text) return {};
  return decodePasteboard(**text).value_or(PasteboardContents{});
}

}  // namespace

PasteboardContents PasteboardStore::read() const {
  const auto dir = folder();
  return dir ? readContents(*dir + "/" + name_) : PasteboardContents{};
}

bool PasteboardStore::update(const std::function<bool(PasteboardContents&)>& change) const {
  const auto dir = folder();
  if (!dir) return false;
  const std::string path = *dir + "/" + name_;
  auto lock = lockPrivateFile(path);
  if (!lock) return false;
  PasteboardContents contents = readContents(path);
  // A clipboard does not outlive the session: the rename only has to keep
  // readers from seeing half a file.
  return change(contents) && !replacePrivateFile(path, encodePasteboard(contents), Durability::kSessionOnly);
}

}  // namespace korvo::platform
