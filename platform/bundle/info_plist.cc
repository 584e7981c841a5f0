/*
 * Parses Info.plist bytes with libplist into an owned root node and reads string values from it.
 * The root is freed through InfoPlistFree when the InfoPlist is destroyed or reset.
 */
#include "platform/bundle/info_plist.h"

#include <plist/plist.h>

#include <cstdint>

namespace korvo::platform {

void InfoPlistFree::operator()(void* root) const { plist_free(root); }

InfoPlist parseInfoPlist(std::string_view bytes) {
  // The limit also keeps the size within the uint32_t the parser takes.
  if (bytes.size() > kMaxInfoPlistBytes) return nullptr;
  plist_t root = nullptr;
  // Binary or XML, told apart by the binary format's signature.
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  InfoPlist info(root);
  if (info && plist_get_node_type(info.get()) != PLIST_DICT) info.reset();
  return info;
}

std::optional<std::string> infoPlistString(const InfoPlist& info, std::string_view key) {
  if (!info) return std::nullopt;
  // The key is copied to get the NUL-terminated string the lookup needs.
  plist_t value = plist_dict_get_item(info.get(), std::string(key).c_str());
  if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(value, &length);
  // Copied by length, since the text belongs to the node that info owns.
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace korvo::platform
