/*
 * Builds test pictures in memory, either through libjpeg's encoder for realistic JPEGs or by
 * assembling bytes by hand for streams that ordinary encoders would not write. appendChunk, built
 * on appendBigEndian, lays out each PNG chunk as length, type, data and a zlib CRC over type and
 * data. pngHeaderOnly strings three such chunks after the signature. dcOnlyProgressiveJpeg writes
 * every marker segment itself and sizes the scan data from the count of 8x8 blocks.
 */
#include "platform/image/testing/test_pictures.h"

#include <zlib.h>

#include <cstdlib>

namespace korvo::platform::testing {
namespace {

void appendBigEndian(Bytes& out, std::uint32_t value) {
  // Most significant byte first: 0x01020304 appends 01, 02, 03, 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendChunk(Bytes& out, const char* type, const Bytes& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the four type bytes and the data but not the length, so both are gathered in
  // one buffer; type must point at four chars or more.
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

Bytes encodeJpeg(const JpegSpec& spec) {
  const int components = spec.grayscale ? 1 : 3;
  std::vector<std::uint8_t> pixels;
  pixels.reserve(std::size_t{spec.width} * spec.height * static_cast<std::size_t>(components));
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    for (std::uint32_t x = 0; x < spec.width; ++x) {
      // Columns below width / 2 are left: with width 16, columns 0 to 7 are left and 8 to 15
      // right; with width 5, only columns 0 and 1 are left.
      const bool left = x < spec.width / 2;
      if (spec.grayscale) {
        pixels.push_back(left ? 40 : 210);
      } else {
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(left ? 230 : 10), 20,
                                     static_cast<std::uint8_t>(left ? 10 : 230)});
      }
    }
  }
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets out and size as it writes; the bytes are copied
  // into a vector and the buffer is released with free.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = spec.width;
  cinfo.image_height = spec.height;
  cinfo.input_components = components;
  cinfo.in_color_space = spec.grayscale ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the fields above must be set before it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  // A test's own script replaces any progression chosen just above; cinfo points into spec.scans,
  // which lives until this call returns.
  if (!spec.scans.empty()) {
    cinfo.scan_info = spec.scans.data();
    cinfo.num_scans = static_cast<int>(spec.scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels.data() + std::size_t{cinfo.next_scanline} * spec.width * components;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

Bytes dcOnlyProgressiveJpeg(std::uint16_t width, std::uint16_t height, std::uint8_t components) {
  const auto hi = [](unsigned v) { return static_cast<std::uint8_t>(v >> 8); };
  const auto lo = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
  // Sizes round up to whole 8x8 blocks: 6000 x 6000 gives 750 x 750 = 562500 blocks, so one
  // component needs 562500 bits, 70312 whole zero bytes plus one padded byte.
  const std::size_t blocks = std::size_t{(width + 7u) / 8} * ((height + 7u) / 8);
  const std::size_t bits = blocks * components;
  Bytes jpeg;
  jpeg.reserve(256 + bits / 8);  // the markers, then a bit per block and component
  jpeg.insert(jpeg.end(), {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0});  // SOI; DQT: table 0, all ones
  jpeg.resize(jpeg.size() + 64, 1);
  // SOF2: 8-bit, the size, then each component (ids from 1, 1x1 sampling, table 0).
  jpeg.insert(jpeg.end(), {0xFF, 0xC2, 0, static_cast<std::uint8_t>(8 + 3 * components), 8, hi(height),
                           lo(height), hi(width), lo(width), components});
  for (std::uint8_t id = 1; id <= components; ++id) jpeg.insert(jpeg.end(), {id, 0x11, 0});
  // DHT: DC table 0 with one code, "0", for difference category 0.
  jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
  // Sixteen counts per code length: the one code of length 1 is already pushed, these are the
  // other fifteen, and the value after them is category 0; the length 20 is 2 for itself, 1 for
  // class and id, 16 counts and 1 value.
  jpeg.resize(jpeg.size() + 15, 0);
  jpeg.push_back(0);
  // SOS: every component with DC table 0, interleaved; spectral range 0..0, no successive
  // approximation.
  jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, static_cast<std::uint8_t>(6 + 2 * components), components});
  for (std::uint8_t id = 1; id <= components; ++id) jpeg.insert(jpeg.end(), {id, 0x00});
  jpeg.insert(jpeg.end(), {0, 0, 0});
  // Each block and component costs one bit, the code 0: 64 x 64 grey has 64 blocks, 8 zero bytes
  // and no padding; with bits % 8 equal to 3 the last byte is 0xFF >> 3, three zero bits then five
  // ones.
  jpeg.insert(jpeg.end(), bits / 8, 0x00);
  // The last byte is padded with 1 bits.
  if (bits % 8 != 0) jpeg.push_back(static_cast<std::uint8_t>(0xFF >> (bits % 8)));
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  appendChunk(png, "IHDR", header);
  // Only two bytes stand where the compressed pixels would be, so the header can be read but the
  // picture cannot.
  appendChunk(png, "IDAT", {0x78, 0x9C});
  appendChunk(png, "IEND", {});
  return png;
}

}  // namespace korvo::platform::testing
