// Picture controls: PNG and JPEG bytes made on the spot, as the host app's
// screenshots would arrive, and the header of a picture far too large.
#include <span>

#include "addon-support/js_value.h"
#include "platform/image/png_codec.h"
#include "platform/image/testing/test_pictures.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

napi_value bufferOf(napi_env env, std::span<const std::uint8_t> bytes) {
  napi_value buffer = nullptr;
  napi_create_buffer_copy(env, bytes.size(), bytes.data(), nullptr, &buffer);
  return buffer;
}

// The size arguments at 0 and 1: positive 32-bit integers, else a TypeError.
std::optional<std::pair<std::uint32_t, std::uint32_t>> sizeArguments(napi_env env, napi_callback_info info) {
  const auto width = int32Argument(env, info, 0);
  const auto height = width ? int32Argument(env, info, 1) : std::nullopt;
  if (!width || !height) return std::nullopt;
  if (*width < 1 || *height < 1) {
    napi_throw_type_error(env, nullptr, "a picture is at least 1 x 1");
    return std::nullopt;
  }
  return std::pair{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height)};
}

// png(width, height): an opaque grey PNG.
napi_value png(napi_env env, napi_callback_info info) {
  const auto size = sizeArguments(env, info);
  if (!size) return nullptr;
  platform::RgbaImage image{size->first, size->second, {}};
  image.pixels.assign(std::size_t{image.width} * image.height * 4, 0x80);
  const auto encoded = platform::encodePng(image);
  return encoded ? bufferOf(env, *encoded) : nullptr;
}

// jpeg(width, height, progressive): a colour JPEG, red left and blue right.
napi_value jpeg(napi_env env, napi_callback_info info) {
  const auto size = sizeArguments(env, info);
  if (!size) return nullptr;
  return bufferOf(env, platform::testing::encodeJpeg({.width = size->first,
                                   .height = size->second,
                                   .progressive = booleanArgument(env, info, 2)}));
}

// pngHeader(width, height): a PNG's signature and header claiming that size,
// and no pixels.
napi_value pngHeader(napi_env env, napi_callback_info info) {
  const auto size = sizeArguments(env, info);
  return size ? bufferOf(env, platform::testing::pngHeaderOnly(size->first, size->second)) : nullptr;
}

}  // namespace

napi_value makePicturesControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"png", png},
      {"jpeg", jpeg},
      {"pngHeader", pngHeader},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
