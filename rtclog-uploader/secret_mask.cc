/*
 * Recognizes a secret option's name at an element's start, past any dashes and in any ASCII letter
 * case, and masks what the element carries after that name wherever a text shows it;
 * maskCarriedSecret uses secretNameEnd's answer to find where the mask begins.
 */
#include "rtclog-uploader/secret_mask.h"

#include <algorithm>

namespace korvo::rtclog_uploader {

namespace {

constexpr std::string_view kSecretNames[] = {"akscrt", "sectkn"};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t secretNameEnd(std::string_view element) {
  const std::size_t start = element.find_first_not_of('-');
  if (start == std::string_view::npos) return 0;
  const std::string_view name = element.substr(start);
  for (std::string_view secret : kSecretNames) {
    if (name.size() >= secret.size() &&
        std::equal(secret.begin(), secret.end(), name.begin(),
                   [](char wanted, char given) { return asciiLower(given) == wanted; })) {
      // For ---AkScRt=x the name starts at 3, so the answer is 3 + 6 = 9; a match never answers 0.
      return start + secret.size();
    }
  }
  return 0;
}

std::string maskCarriedSecret(std::string_view text, std::string_view element,
                              std::string_view tail) {
  const std::size_t name_end = secretNameEnd(element);
  // An element that is only a name, as -akscrt, carries nothing after it and leaves the text
  // whole.
  if (name_end == 0 || name_end == element.size()) return std::string(text);
  const std::size_t name = text.find(element.substr(0, name_end));
  if (name == std::string_view::npos) return std::string(text);
  const std::size_t secret = name + name_end;
  // rfind of the default empty tail gives the text's size, so the mask then runs to the end.
  std::size_t rest = text.rfind(tail);
  if (rest == std::string_view::npos || rest < secret) rest = text.size();
  return std::string(text.substr(0, secret)) + std::string(kSecretMask) +
         std::string(text.substr(rest));
}

}  // namespace korvo::rtclog_uploader
