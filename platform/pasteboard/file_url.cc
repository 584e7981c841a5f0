#include "platform/pasteboard/file_url.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace korvo::platform {
namespace {

constexpr std::string_view kScheme = "file://";

bool isPathCharacter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr would match the string's own terminator when given '\0', so NUL is ruled out first.
  return c != '\0' && std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string currentFolder() {
  std::string folder(256, '\0');
  // The buffer doubles while getcwd reports ERANGE, for example 256, 512, 1024 for a 600-byte
  // folder; any other failure falls back to the root.
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    folder.resize(folder.size() * 2);
  }
  // Trims the buffer to the NUL that getcwd wrote.
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

}  // namespace

std::string fileURLFromPath(std::string_view path) {
  std::string absolute(path);
  if (!path.starts_with('/')) {
    std::string base = currentFolder();
    if (!base.ends_with('/')) base += '/';
    absolute = base + absolute;
  }
  struct stat info {};
  // stat follows symbolic links, so a link to a folder also gains the "/"; a path that does not
  // exist gets none.
  if (!absolute.ends_with('/') && ::stat(absolute.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    absolute += '/';
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url(kScheme);
  for (const unsigned char c : absolute) {
    if (isPathCharacter(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      // High nibble then low, in upper case: a space (0x20) becomes %20.
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

std::optional<std::string> pathFromFileURL(std::string_view url) {
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const std::size_t slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = url.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view encoded = url.substr(slash);
  // A raw '?' or '#' starts a query or fragment, which is dropped; the encoder escapes both, so
  // its own URLs lose nothing here.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      // An escape needs two more characters: with '%' at index i, index i+2 must still be inside
      // the string.
      if (i + 2 >= encoded.size()) return std::nullopt;
      const int high = hexValue(encoded[i + 1]);
      const int low = hexValue(encoded[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // A NUL, whether raw or written as %00, makes the whole URL unreadable.
    if (c == '\0') return std::nullopt;
    path += c;
  }
  // "/tmp/" comes back as "/tmp", while "/" stays as it is.
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace korvo::platform
