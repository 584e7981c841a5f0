/*
 * Builds and updates a picture card from two layers: a root surface layer placed in the panel, and
 * a rounded, clipped contents layer inside it that holds the bitmap. Each time the card is placed,
 * the contents frame is worked out again from the committed source size, so the picture keeps its
 * aspect ratio and stays centred. Updates run in one transaction with actions disabled and are
 * flushed at once.
 */
#include "apps/desktop/native/pipdeck/korvo_hosted_bitmap_attachment.h"

#include <algorithm>

#include "apps/desktop/native/pipdeck/korvo_pip_surface_layer.h"
#include "platform/layer_tree/transaction.h"

namespace korvo::pipdeck {

using platform::ScopedTransaction;
using platform::Transaction;

std::shared_ptr<KorvoHostedBitmapAttachment> KorvoHostedBitmapAttachment::initWithParentLayer(
    platform::Layer& parentLayer, const platform::Rect& frame,
    const std::shared_ptr<const platform::Image>& image, platform::Size sourceSize) {
  std::shared_ptr<KorvoHostedBitmapAttachment> card(new KorvoHostedBitmapAttachment());
  card->rootLayer = std::make_shared<KorvoPIPSurfaceLayer>();
  card->contentsLayer = std::make_shared<platform::Layer>();
  card->contentsLayer->setMasksToBounds(true);
  card->contentsLayer->setCornerRadius(KorvoPIPSurfaceLayer::kCornerRadius);
  card->contentsLayer->setContentsGravity(platform::ContentsGravity::kResizeAspect);
  card->committedSourceSize = sourceSize;
  {
    // The layers are attached in one transaction, before the image is tried; that is why a failed
    // image needs the detach below.
    ScopedTransaction transaction;
    card->rootLayer->addSublayer(card->contentsLayer);
    parentLayer.addSublayer(card->rootLayer);
  }
  if (!card->applyImage(image)) {
    // Nothing of a card that never was stays in the panel.
    card->detach();
    return nullptr;
  }
  card->setPresentationFrame(frame);
  return card;
}

bool KorvoHostedBitmapAttachment::applyImage(const std::shared_ptr<const platform::Image>& image) {
  if (!image || !image->bitmap()) return false;
  contentsLayer->setContents(image->bitmap());
  return true;
}

bool KorvoHostedBitmapAttachment::updateImage(const std::shared_ptr<const platform::Image>& image,
                                              platform::Size sourceSize, std::uint64_t newRevision) {
  const platform::Size pixels = image ? image->size() : platform::Size{};
  // A revision of 0 skips the ordering check and stores 0, so the next non-zero revision is
  // accepted; an image without area is refused before anything changes.
  if ((newRevision != 0 && newRevision <= revision) || pixels.width <= 0 || pixels.height <= 0) {
    return false;
  }
  revision = newRevision;
  committedSourceSize = sourceSize;
  Transaction::begin();
  Transaction::setDisableActions(true);
  if (!applyImage(image)) {
    Transaction::commit();
    return false;
  }
  // Places the card again in its current frame, so the contents layer is fitted to the new source
  // size.
  setPresentationFrame(rootLayer->frame());
  Transaction::commit();
  // Pushes the new picture out now instead of at the loop's next commit.
  Transaction::flush();
  return true;
}

void KorvoHostedBitmapAttachment::setPresentationFrame(const platform::Rect& frame) {
  rootLayer->setFrame(frame);
  const platform::Rect bounds = rootLayer->bounds();
  contentsLayer->setFrame(bounds);
  const platform::Size source = committedSourceSize;
  // With no source size, the contents layer keeps the full bounds.
  if (source.width <= 0 || source.height <= 0) return;
  // Fits the source inside the bounds and centres it. Example: bounds 300×200 and source 600×300
  // give a scale of min(0.5, 0.667) = 0.5, a frame of 300×150, and an origin of (0, 25).
  const double scale = std::min(bounds.width() / source.width, bounds.height() / source.height);
  contentsLayer->setFrame({(bounds.width() - scale * source.width) * 0.5,
                           (bounds.height() - scale * source.height) * 0.5, scale * source.width,
                           scale * source.height});
}

void KorvoHostedBitmapAttachment::detach() {
  ScopedTransaction transaction;
  // The contents are cleared before the layers are removed, all in one transaction.
  contentsLayer->setContents(nullptr);
  contentsLayer->removeFromSuperlayer();
  rootLayer->removeFromSuperlayer();
}

}  // namespace korvo::pipdeck
