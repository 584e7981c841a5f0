// A push button: an image, a highlighted state while pressed, a tooltip and an
// accessibility label, and the action it sends when clicked. Subclasses draw
// it themselves in drawRect. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/image.h"
#include "platform/window_server/view.h"

namespace korvo::platform {

class Button : public View {
 public:
  enum class ImagePosition { kNoImage, kImageOnly, kImageLeft, kImageRight, kImageBelow, kImageAbove };
  enum class ImageScaling { kProportionallyDown, kAxesIndependently, kNone, kProportionallyUpOrDown };

  explicit Button(const Rect& frame) : View(frame) {}

  bool isBordered() const { return bordered_; }
  void setBordered(bool bordered) { bordered_ = bordered; }
  ImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(ImagePosition position) { imagePosition_ = position; }
  ImageScaling imageScaling() const { return imageScaling_; }
  void setImageScaling(ImageScaling scaling) { imageScaling_ = scaling; }
  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }

  // Pressed: the pointer went down on the button and is still over it.
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(std::string text) { toolTip_ = std::move(text); }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string text) { accessibilityLabel_ = std::move(text); }

  // What a click sends; the target is whatever the action captured.
  void setAction(std::function<void()> action) { action_ = std::move(action); }
  // A click as the user makes it: the action runs unless the button is hidden.
  void performClick();
  // Follows the pointer until the button goes up, highlighted while over the
  // button; a release over it clicks.
  void mouseDown(const Event& event) override;

 private:
  bool bordered_ = true;
  ImagePosition imagePosition_ = ImagePosition::kNoImage;
  ImageScaling imageScaling_ = ImageScaling::kProportionallyDown;
  std::shared_ptr<const Image> image_;
  bool highlighted_ = false;
  std::string toolTip_;
  std::string accessibilityLabel_;
  std::function<void()> action_;
};

}  // namespace korvo::platform
