/*
 * Picks a decoder from the leading signature bytes and, for a file, first reads the whole file
 * into memory under a byte cap. decodeImageFile calls readBounded and passes any error through
 * unchanged; otherwise it hands the bytes to decodeImage. decodeImage asks imageFormatOf for the
 * format, dispatches to decodePng or decodeJpeg with the same limits, and answers kUnknownFormat
 * for any other signature.
 */
#include "platform/image/image_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "platform/image/jpeg_decoder.h"
#include "platform/image/png_codec.h"
#include "common/unique_fd.h"

namespace korvo::platform {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 3> kJpegSignature = {0xFF, 0xD8, 0xFF};

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
  // The size check runs first, so a span shorter than the prefix is never compared past its end;
  // an empty span gives false.
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The whole file in one bounded pass; a file that grows while being read is refused too.
std::variant<std::vector<std::uint8_t>, ImageError> readBounded(const std::filesystem::path& path,
                                                                std::size_t max_bytes) {
  // O_NONBLOCK: a FIFO under the name must not stall the caller before fstat refuses it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  // A failed open or fstat, and any non-regular file such as a directory or FIFO, all become
  // kUnreadableFile.
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return ImageError::kUnreadableFile;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return ImageError::kFileTooLarge;
  // The spare byte lets growth past the cap show up after the loop: with st_size 100 and max 100
  // the buffer holds 101, and a file grown since fstat fills byte 101 and is refused.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    // End of file stops early, so a file that shrank since fstat keeps only what was read.
    if (got == 0) break;
    if (got < 0) {
      // An interrupted read is retried rather than failing the whole file.
      if (errno == EINTR) continue;
      return ImageError::kUnreadableFile;
    }
    filled += static_cast<std::size_t>(got);
  }
  if (filled > max_bytes) return ImageError::kFileTooLarge;
  bytes.resize(filled);
  return bytes;
}

}  // namespace

ImageFormat imageFormatOf(std::span<const std::uint8_t> bytes) {
  if (startsWith(bytes, kPngSignature)) return ImageFormat::kPng;
  if (startsWith(bytes, kJpegSignature)) return ImageFormat::kJpeg;
  return ImageFormat::kUnknown;
}

ImageResult decodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  switch (imageFormatOf(bytes)) {
    case ImageFormat::kPng:
      return decodePng(bytes, limits);
    case ImageFormat::kJpeg:
      return decodeJpeg(bytes, limits);
    case ImageFormat::kUnknown:
      break;
  }
  return ImageError::kUnknownFormat;
}

ImageResult decodeImageFile(const std::filesystem::path& path, const ImageLimits& limits) {
  auto read = readBounded(path, limits.max_file_bytes);
  // The read error is returned as is, so callers see kUnreadableFile or kFileTooLarge instead of a
  // decode error.
  if (const auto* error = std::get_if<ImageError>(&read)) return *error;
  return decodeImage(std::get<std::vector<std::uint8_t>>(read), limits);
}

}  // namespace korvo::platform
