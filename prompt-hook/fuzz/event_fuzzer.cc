// The hook event as an agent host writes it to standard input: any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "prompt-hook/hook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvo::promptlink::read_event(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
