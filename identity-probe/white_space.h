// Unicode White_Space on UTF-8 text: the account line loses it at its end
// before decoding, and the account at both ends. Any thread.
#pragma once

#include <string_view>

namespace korvo::hostsense {

bool is_white_space(char32_t code);

// `text` must be valid UTF-8.
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_white_space(std::string_view text);

}  // namespace korvo::hostsense
