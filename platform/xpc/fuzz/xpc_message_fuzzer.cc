// XPC messages as another process sends them: any bytes, with up to three
// rights beside them (the first input byte says how many). What decodes must
// encode again to the very same bytes, naming the same rights in order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/xpc/xpc_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::platform;
  if (size == 0) return 0;
  // Rights are told apart by identity and never used: they need no descriptor.
  std::vector<std::shared_ptr<const korvo::UniqueFd>> rights;
  for (int i = 0; i < data[0] % 4; ++i) rights.push_back(std::make_shared<const korvo::UniqueFd>());
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto decoded = decodeXpcObject(bytes, rights);
  if (!decoded) return 0;
  const auto again = encodeXpcObject(*decoded);
  if (!again || again->bytes != bytes || again->rights != rights) __builtin_trap();
  return 0;
}
