#include "platform/image/jpeg_decoder.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <algorithm>
#include <csetjmp>
#include <limits>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

namespace korvo::platform {

namespace {

// Real progressive pictures use a handful of scans; thousands of tiny ones only burn time.
constexpr int kMaxScans = 256;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool truncated = false;
};

[[noreturn]] void failDecoding(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// libjpeg reports damage as warnings and goes on; all of it stays off stderr, and a stream
// that ends early is remembered so that its picture is refused. Scan data that stops at a
// marker (an end marker after a cut, say) is such an end too: the rest would come out grey.
void noteMessage(j_common_ptr cinfo, int level) {
  const int code = cinfo->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
    reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
  }
}

void limitScans(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) failDecoding(cinfo);
}

// Reports the failure, or nothing when `out` holds the picture. What changes between setjmp
// and a failure lives outside this frame, in `cinfo` and `out`.
std::optional<ImageError> decodeProtected(jpeg_decompress_struct& cinfo,
                                          std::span<const std::uint8_t> bytes,
                                          const ImageLimits& limits, RgbaImage& out) {
  auto& errors = *reinterpret_cast<ErrorManager*>(cinfo.err);
  jpeg_progress_mgr* const progress = cinfo.progress;
  if (setjmp(errors.jump) != 0) return ImageError::kUndecodable;
  jpeg_create_decompress(&cinfo);  // clears everything but the error manager
  cinfo.progress = progress;
  // libjpeg reads 0 as "no cap"; it also replaces whatever $JPEGMEM asked for.
  cinfo.mem->max_memory_to_use = static_cast<long>(
      std::clamp<std::size_t>(limits.max_decoder_bytes, 1, std::numeric_limits<long>::max()));
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return ImageError::kUndecodable;
  if (cinfo.image_width > limits.max_width || cinfo.image_height > limits.max_height) {
    return ImageError::kTooLarge;
  }
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = cinfo.output_width;
  out.height = cinfo.output_height;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.pixels.data() + std::size_t{cinfo.output_scanline} * out.width * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  if (errors.truncated) return ImageError::kUndecodable;
  return std::nullopt;
}

// Frees libjpeg's state however decoding ends; destroying a never-created one is harmless.
struct Decompressor {
  Decompressor() {
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = failDecoding;
    errors.base.emit_message = noteMessage;
    progress.progress_monitor = limitScans;
    cinfo.progress = &progress;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  ErrorManager errors;
  jpeg_progress_mgr progress{};
  jpeg_decompress_struct cinfo{};
};

}  // namespace

ImageResult decodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  Decompressor decompressor;
  RgbaImage decoded;
  if (auto error = decodeProtected(decompressor.cinfo, bytes, limits, decoded)) return *error;
  return decoded;
}

}  // namespace korvo::platform
