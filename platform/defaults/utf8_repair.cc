#include "platform/defaults/utf8_repair.h"

namespace korvo::platform {
namespace {

struct LeadByte {
  std::size_t length;               // whole sequence, 0 for a byte that cannot start one
  unsigned char second_low, second_high;  // the second byte's range excludes overlongs and surrogates
};

LeadByte classify(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string repairUtf8(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const LeadByte lead = classify(static_cast<unsigned char>(bytes[i]));
    std::size_t valid = lead.length == 0 ? 0 : 1;
    while (valid < lead.length && i + valid < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i + valid]);
      const bool in_range = valid == 1 ? byte >= lead.second_low && byte <= lead.second_high : (byte & 0xC0) == 0x80;
      if (!in_range) break;
      ++valid;
    }
    if (lead.length != 0 && valid == lead.length) {
      out.append(bytes.substr(i, valid));
      i += valid;
    } else {
      out.append(kReplacement);
      i += valid == 0 ? 1 : valid;
    }
  }
  return out;
}

}  // namespace korvo::platform
