// A card that shows a decoded picture, fitted and centred on the white card.
// Pictures change only through revisions that move forward. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "apps/desktop/native/pipdeck/korvo_hosted_pip_attachment.h"
#include "platform/graphics/image.h"

namespace korvo::pipdeck {

class KorvoHostedBitmapAttachment final : public KorvoHostedPIPAttachment {
 public:
  // A ready card inside `parentLayer`, or null when the image has no bitmap;
  // a failed card leaves no layer behind.
  static std::shared_ptr<KorvoHostedBitmapAttachment> initWithParentLayer(
      platform::Layer& parentLayer, const platform::Rect& frame,
      const std::shared_ptr<const platform::Image>& image, platform::Size sourceSize);
  ~KorvoHostedBitmapAttachment() override = default;

  // Shows the image's bitmap; false when it has none.
  bool applyImage(const std::shared_ptr<const platform::Image>& image);
  // Refuses a revision other than 0 that is not above the stored one, and an
  // image without area. The revision is taken before the image is applied, so
  // a failed apply still uses it up.
  bool updateImage(const std::shared_ptr<const platform::Image>& image, platform::Size sourceSize,
                   std::uint64_t revision);

  void setPresentationFrame(const platform::Rect& frame) override;
  void detach() override;

  std::shared_ptr<platform::Layer> contentsLayer;
  std::uint64_t revision = 0;
  platform::Size committedSourceSize;

 private:
  KorvoHostedBitmapAttachment() = default;
};

}  // namespace korvo::pipdeck
