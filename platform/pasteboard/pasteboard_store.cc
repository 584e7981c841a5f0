#include "platform/pasteboard/pasteboard_store.h"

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

template <typename T>
std::optional<T> readDecoded(const std::string& path,
                             std::optional<T> (*decode)(std::string_view text)) {
  auto text = readPrivateFile(path);
  if (!text || !*text) return std::nullopt;
  return decode(**text);
}

std::optional<std::int64_t> readCountFile(const std::string& path) {
  return readDecoded(path + ".count", decodeChangeCount);
}

struct StoreFiles {
  PasteboardContents contents;
  std::optional<std::int64_t> countOnFile;  // nothing when missing or damaged
};

StoreFiles readFiles(const std::string& path, StoreItems wanted) {
  StoreFiles files;
  files.countOnFile = readCountFile(path);
  // The items are read for their count too when the count file cannot be.
  if (wanted == StoreItems::kSkipped && files.countOnFile) {
    files.contents.changeCount = *files.countOnFile;
    return files;
  }
  auto items = readDecoded(path, decodePasteboardItems);
  files.contents.changeCount = files.countOnFile ? *files.countOnFile : items ? items->changeCount : 0;
  // The count file is replaced before the items: until the items follow, those
  // on file belong to an earlier count and must not pass for this count's.
  if (wanted == StoreItems::kRead && items && items->changeCount == files.contents.changeCount) {
    files.contents.items = std::move(items->items);
  }
  return files;
}

// The store's files as `wanted` when there is a store, else as no store reads.
PasteboardContents readExisting(const std::string& name, StoreItems wanted) {
  const auto dir = folder(existingRuntimeDirectory, existingPrivateSubdirectory);
  PasteboardContents contents = dir ? readFiles(*dir + "/" + name, wanted).contents : PasteboardContents{};
  pasteboard_state::runReadHook();
  return contents;
}

}  // namespace

PasteboardContents PasteboardStore::read() const { return readExisting(name_, StoreItems::kRead); }

std::int64_t PasteboardStore::changeCount() const {
  return readExisting(name_, StoreItems::kSkipped).changeCount;
}

bool PasteboardStore::update(StoreItems items, const std::function<bool(PasteboardContents&)>& change) const {
  const auto dir = folder(runtimeDirectory, privateSubdirectory);
  if (!dir) return false;
  const std::string path = *dir + "/" + name_;
  auto lock = lockPrivateFileWithin(path, kLockWait);
  if (!lock) return false;
  StoreFiles files = readFiles(path, items);
  PasteboardContents& contents = files.contents;
  if (!change(contents)) return false;
  // A clipboard does not outlive the session: the renames only have to keep
  // readers from seeing half a file. The count goes first, so that a failure
  // in between shows a change rather than hides one; a count file that was
  // missing or damaged is mended, so that it is read alone again.
  if (contents.changeCount != files.countOnFile &&
      replacePrivateFile(path + ".count", encodeChangeCount(contents.changeCount), Durability::kSessionOnly)) {
    return false;
  }
  pasteboard_state::runWriteHook();
  return !replacePrivateFile(path, encodePasteboardItems(contents), Durability::kSessionOnly);
}

}  // namespace korvo::platform
