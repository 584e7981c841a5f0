// The pasteboard's store as other processes or a damaged disk left it: any bytes
// in the count file and the items file, either missing. The first byte is the
// count file's length (255: no count file), the rest the items file (empty: no
// items file). Whatever is there, the count read alone is the whole store's,
// and a clear advances it (past the largest count, to 1) and takes items that
// read back under the new count.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "platform/pasteboard/pasteboard.h"
#include "platform/pasteboard/pasteboard_store.h"
#include "platform/runtime_dirs/runtime_dirs.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace {

using namespace korvo::platform;

void place(const std::string& path, std::string_view bytes, bool present) {
  ::unlink(path.c_str());
  if (present) std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const testing::IsolatedUserDirs dirs;
  static const mode_t privateFiles = ::umask(077);
  (void)privateFiles;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t countLength = std::min<std::size_t>(data[0], input.size());
  const auto folder = runtimeSubdirectory("korvo-pasteboard");
  if (!folder) std::abort();
  const std::string path = *folder + "/general";
  place(path + ".count", input.substr(0, countLength), data[0] != 255);
  place(path, input.substr(countLength), countLength < input.size());

  const PasteboardStore store("general");
  const std::int64_t count = store.changeCount();
  if (count != store.read().changeCount) std::abort();

  Pasteboard board = Pasteboard::general();
  const std::int64_t next = count < std::numeric_limits<std::int64_t>::max() ? count + 1 : 1;
  PasteboardItem item;
  item.set("t", "written");
  if (board.clearContents() != next || !board.writeItems({item}) || board.changeCount() != next ||
      board.items() != std::vector<PasteboardItem>{item}) {
    std::abort();
  }
  return 0;
}
