// Provider and presentation ids as script and providers send them: any bytes.
// The first byte says where the provider id ends. Checks what the key must
// keep: the UTF-16 count never exceeds the bytes, agrees for valid text with a
// count of lead bytes (four-byte leads twice), and the key is that count, a
// colon and both ids.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/desktop/native/pipdeck/presentation_key.h"
#include "common/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view provider = rest.substr(0, std::min<std::size_t>(data[0], rest.size()));
  const std::string_view presentation = rest.substr(provider.size());

  const std::size_t units = korvo::pipdeck::utf16Length(provider);
  std::size_t leads = 0;
  for (const char c : provider) {
    const auto byte = static_cast<unsigned char>(c);
    leads += (byte & 0xC0) != 0x80 ? (byte >= 0xF0 ? 2 : 1) : 0;
  }
  if (units > provider.size() || (korvo::is_valid_utf8(provider) && units != leads)) __builtin_trap();

  const auto key = korvo::pipdeck::presentationKey(provider, presentation);
  if (provider.empty() || presentation.empty()) {
    if (key) __builtin_trap();
    return 0;
  }
  if (!key || *key != std::to_string(units) + ":" + std::string(provider) + std::string(presentation)) {
    __builtin_trap();
  }
  return 0;
}
