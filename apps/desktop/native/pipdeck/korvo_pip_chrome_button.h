// The small white round-cornered button of the hover chrome (close, more):
// it draws itself, casts two soft shadows that follow its rounded shape and
// takes the first click into the inactive panel. Main thread only.
#pragma once

#include <memory>

#include "platform/window_server/button.h"

namespace korvo::pipdeck {

class KorvoPIPChromeButton final : public platform::Button {
 public:
  static constexpr double kSize = 28;
  static constexpr double kCornerRadius = 8;
  static constexpr double kIconInset = 6;

  explicit KorvoPIPChromeButton(const platform::Rect& frame);

  // A second, tighter shadow behind the button's own.
  const std::shared_ptr<platform::Layer> nearShadow;

  void layout() override;
  bool acceptsFirstMouse(const platform::Event* event) const override;
  void drawRect(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
};

}  // namespace korvo::pipdeck
