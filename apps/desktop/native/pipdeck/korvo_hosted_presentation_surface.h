// What a provider hands the host to show as a card: a remote layer tree named
// by the producer's context id, or an encoded bitmap. Plain value made by
// providers on their own threads and read by the host on the main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace korvo::pipdeck {

struct KorvoHostedPresentationSurface {
  static constexpr std::int64_t kRemoteLayerTree = 0;
  static constexpr std::int64_t kBitmap = 1;

  std::uint32_t contextID = 0;
  std::int64_t kind = kRemoteLayerTree;
  std::vector<std::uint8_t> bitmapData;

  static KorvoHostedPresentationSurface macOSRemoteLayerWithContextID(std::uint32_t contextID) {
    return {contextID, kRemoteLayerTree, {}};
  }
  static KorvoHostedPresentationSurface bitmapWithData(std::vector<std::uint8_t> data) {
    return {0, kBitmap, std::move(data)};
  }
};

}  // namespace korvo::pipdeck
