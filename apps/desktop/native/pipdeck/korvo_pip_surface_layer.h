// The white card with rounded corners that every card sits on: two soft
// shadows and a hairline border drawn just inside its edge. Made by the cards
// on the main thread.
#pragma once

#include <memory>

#include "platform/layer_tree/layer.h"
#include "platform/layer_tree/shape_layer.h"

namespace korvo::pipdeck {

class KorvoPIPSurfaceLayer : public platform::Layer {
 public:
  static constexpr double kCornerRadius = 20;

  KorvoPIPSurfaceLayer();

  const std::shared_ptr<platform::Layer> nearShadow;
  const std::shared_ptr<platform::ShapeLayer> border;

 protected:
  // Shadows follow the rounded shape, and the 1 pt border lies inside it.
  void layoutSublayers() override;
};

}  // namespace korvo::pipdeck
