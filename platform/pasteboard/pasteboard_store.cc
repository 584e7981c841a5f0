#include "platform/pasteboard/pasteboard_store.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "platform/pasteboard/pasteboard_codec.h"
#include "platform/pasteboard/pasteboard_state.h"
#include "platform/runtime_dirs/private_file.h"
#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {
namespace {

constexpr std::string_view kFolderName = "korvo-pasteboard";

std::optional<std::string> folder(FsResult<std::string> (*runtime)(),
                                  FsResult<std::string> (*subdirectory)(const std::string&,
                                                                        std::string_view)) {
  auto base = runtime();
  if (!base) return std::nullopt;
  auto sub = subdirectory(*base, kFolderName);
  if (!sub) return std::nullopt;
  return *sub;
}

// The highest change count this process has seen, per store path: a count
// file that was damaged or refused must not hand out a count again.
class SeenCounts {
 public:
  std::int64_t raise(const std::string& path, std::int64_t count) {
    std::lock_guard lock(mutex_);
    std::int64_t& seen = seen_[path];
    seen = std::max(seen, count);
    return seen;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::int64_t> seen_;
};

// Never destroyed: a pasteboard may be read while the process exits.
SeenCounts& seenCounts() {
  static auto* counts = new SeenCounts;
  return *counts;
}

template <typename T>
std::optional<T> readDecoded(const std::string& path,
                             std::optional<T> (*decode)(std::string_view text)) {
  auto text = readPrivateFile(path);
  if (!text || !*text) return std::nullopt;
  return decode(**text);
}

struct StoreFiles {
  PasteboardContents contents;
  std::int64_t countOnFile = 0;  // what the count file holds, 0 for nothing
};

StoreFiles readFiles(const std::string& path) {
  StoreFiles files;
  files.countOnFile = readDecoded(path + ".count", decodeChangeCount).value_or(0);
  files.contents.changeCount = seenCounts().raise(path, files.countOnFile);
  // The count file is replaced before the items: until the items follow, those
  // on file belong to an earlier count and must not pass for this count's.
  auto items = readDecoded(path, decodePasteboardItems);
  if (items && items->changeCount == files.countOnFile) files.contents.items = std::move(items->items);
  return files;
}

}  // namespace

PasteboardContents PasteboardStore::read() const {
  const auto dir = folder(existingRuntimeDirectory, existingPrivateSubdirectory);
  PasteboardContents contents = dir ? readFiles(*dir + "/" + name_).contents : PasteboardContents{};
  pasteboard_state::runReadHook();
  return contents;
}

bool PasteboardStore::update(const std::function<bool(PasteboardContents&)>& change) const {
  const auto dir = folder(runtimeDirectory, privateSubdirectory);
  if (!dir) return false;
  const std::string path = *dir + "/" + name_;
  auto lock = lockPrivateFile(path);
  if (!lock) return false;
  StoreFiles files = readFiles(path);
  PasteboardContents& contents = files.contents;
  if (!change(contents)) return false;
  // A clipboard does not outlive the session: the renames only have to keep
  // readers from seeing half a file. The count goes first, so that a failure
  // in between shows a change rather than hides one; a count file that lost
  // this process's count is mended, or the items would not read under it.
  if (contents.changeCount != files.countOnFile) {
    if (replacePrivateFile(path + ".count", encodeChangeCount(contents.changeCount),
                           Durability::kSessionOnly)) {
      return false;
    }
    seenCounts().raise(path, contents.changeCount);
  }
  return !replacePrivateFile(path, encodePasteboardItems(contents), Durability::kSessionOnly);
}

}  // namespace korvo::platform
