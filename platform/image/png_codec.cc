#include "platform/image/png_codec.h"

#include <png.h>

#include <fstream>
#include <system_error>

namespace korvo::platform {

namespace {

// Releases what libpng holds for an image on every way out.
struct PngImage {
  PngImage() {
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;

  png_image image{};
};

// libpng takes the buffer of each chunk before the image data at the length the chunk
// declares, before reading the data: a length running past the end of the bytes would have a
// file of a few bytes ask for up to 2 GB. Such a file is cut or damaged, so it is refused here.
// The image data libpng reads in pieces of its own size.
bool headerChunksFit(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kSignatureBytes = 8;
  constexpr std::size_t kHeaderBytes = 8;  // length and type
  constexpr std::size_t kCrcBytes = 4;
  constexpr std::uint32_t kImageData = 0x49444154;  // "IDAT"
  if (bytes.size() < kSignatureBytes) return false;
  std::size_t at = kSignatureBytes;
  while (bytes.size() - at >= kHeaderBytes) {
    const std::size_t length = png_get_uint_32(bytes.data() + at);
    if (png_get_uint_32(bytes.data() + at + 4) == kImageData) return true;
    if (length + kCrcBytes > bytes.size() - at - kHeaderBytes) return false;
    at += kHeaderBytes + length + kCrcBytes;
  }
  return true;  // no image data: libpng refuses it
}

}  // namespace

ImageResult decodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  if (!headerChunksFit(bytes)) return ImageError::kUndecodable;
  PngImage png;
  if (png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()) == 0) {
    return ImageError::kUndecodable;
  }
  if (png.image.width > limits.max_width || png.image.height > limits.max_height) {
    return ImageError::kTooLarge;
  }
  png.image.format = PNG_FORMAT_RGBA;
  RgbaImage decoded{png.image.width, png.image.height,
                    std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png.image))};
  if (png_image_finish_read(&png.image, nullptr, decoded.pixels.data(), 0, nullptr) == 0) {
    return ImageError::kUndecodable;
  }
  return decoded;
}

std::optional<std::vector<std::uint8_t>> encodePng(const RgbaImage& image) {
  if (!image.isWellFormed()) return std::nullopt;
  PngImage png;
  png.image.width = image.width;
  png.image.height = image.height;
  png.image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call only measures.
  if (png_image_write_to_memory(&png.image, nullptr, &size, 0, image.pixels.data(), 0, nullptr) == 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> encoded(size);
  if (png_image_write_to_memory(&png.image, encoded.data(), &size, 0, image.pixels.data(), 0,
                                nullptr) == 0) {
    return std::nullopt;
  }
  encoded.resize(size);
  return encoded;
}

bool writePngFile(const std::filesystem::path& path, const RgbaImage& image) {
  std::optional<std::vector<std::uint8_t>> encoded = encodePng(image);
  if (!encoded) return false;
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(encoded->data()),
              static_cast<std::streamsize>(encoded->size()));
    out.close();
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  return !error;
}

}  // namespace korvo::platform
