/*
 * Derives this machine's application-specific token. readMachineToken tries each machine-id file
 * in turn, and readMachineId reads at most 40 bytes of it and hands them to parseMachineId. The
 * parsed 16 bytes go through appSpecificToken, which hashes them with the fixed application id and
 * prints 32 hex digits. Nothing here keeps state between calls.
 */
#include "platform/bastide/machine_token.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/sha256.h"
#include "common/unique_fd.h"

namespace korvo::platform::bastide {
namespace {

// Ours alone: the same machine gives other applications other ids.
constexpr MachineId kApplicationId = {0xb3, 0xc5, 0xe2, 0xa0, 0xf4, 0x1d, 0x4c, 0x7e,
                                      0x9a, 0x6b, 0x2d, 0x8f, 0x1e, 0x3c, 0x5a, 0x79};

constexpr const char* kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

// Either case of hex digit is accepted; -1 marks any other character so the parser can reject it.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 0 with the file's id, or a negative errno.
int32_t readMachineId(const char* file, MachineId& id) {
  UniqueFd fd(::open(file, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return -errno;
  // 40 bytes hold the 32 digits and a line feed; a longer file is cut at 40 bytes and then fails
  // parsing on its length.
  char text[40];
  std::size_t size = 0;
  while (size < sizeof text) {
    const ssize_t got = ::read(fd.get(), text + size, sizeof text - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    size += static_cast<std::size_t>(got);
  }
  const std::optional<MachineId> parsed = parseMachineId({text, size});
  if (!parsed) return -EINVAL;
  id = *parsed;
  return 0;
}

}  // namespace

std::optional<MachineId> parseMachineId(std::string_view text) {
  // Only one line feed is stripped, so an id followed by two fails the length check.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.size() != 32) return std::nullopt;
  MachineId id{};
  for (std::size_t i = 0; i < id.size(); ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Each pair of digits makes one byte, the first as the high nibble: "a5" gives 10 << 4 | 5 =
    // 0xa5.
    id[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return id;
}

std::string appSpecificToken(const MachineId& machine_id) {
  const Sha256Digest digest =
      hmac_sha256({reinterpret_cast<const char*>(machine_id.data()), machine_id.size()},
                  {reinterpret_cast<const char*>(kApplicationId.data()), kApplicationId.size()});
  MachineId id{};
  std::copy_n(digest.begin(), id.size(), id.begin());
  // Only the first 16 digest bytes are kept. Byte 6 = 0xd7 becomes 0x47, so hex digit 12 of the
  // token is always 4; byte 8 keeps its low six bits under a leading 10, so digit 16 is 8, 9, a or
  // b.
  id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);  // version 4
  id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const uint8_t byte : id) {
    token.push_back(kDigits[byte >> 4]);
    token.push_back(kDigits[byte & 0x0F]);
  }
  return token;
}

int32_t readMachineToken(std::string& token) {
  int32_t first_error = 0;
  for (const char* file : kMachineIdFiles) {
    MachineId id{};
    const int32_t status = readMachineId(file, id);
    if (status == 0) {
      token = appSpecificToken(id);
      return 0;
    }
    // When every file fails, the first file's error is returned: a missing /etc/machine-id and a
    // D-Bus copy holding no id give -ENOENT, not -EINVAL.
    if (first_error == 0) first_error = status;
  }
  return first_error;
}

}  // namespace korvo::platform::bastide
