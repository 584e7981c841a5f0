// Layer tree controls: the layers in a window's content view (the cards and
// the chrome of the panel), in stacking order, as they are set and as they
// show on the main loop's clock; and what transactions counted.
#include <algorithm>
#include <memory>
#include <vector>

#include "addon-support/js_value.h"
#include "platform/layer_tree/layer.h"
#include "platform/layer_tree/media_time.h"
#include "platform/layer_tree/testing/layer_tree_testing.h"
#include "platform/runloop/run_loop.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"
#include "tests/control-addon/owner_windows.h"

namespace korvo::testing {
namespace {

napi_value layerValue(napi_env env, const platform::Layer& layer, double now) {
  const platform::LayerPresentation shown = layer.presentationLayer(now);
  double blur = 0;
  for (const auto& filter : shown.filters) {
    if (const auto radius = filter.inputs.find("inputRadius"); radius != filter.inputs.end()) blur = radius->second;
  }
  napi_value object;
  napi_create_object(env, &object);
  napi_set_named_property(env, object, "frame", rectValue(env, layer.frame()));
  napi_set_named_property(env, object, "shownFrame", rectValue(env, shown.frame()));
  napi_set_named_property(env, object, "opacity", numberValue(env, layer.opacity()));
  napi_set_named_property(env, object, "shownOpacity", numberValue(env, shown.opacity));
  napi_set_named_property(env, object, "zPosition", numberValue(env, layer.zPosition()));
  napi_set_named_property(env, object, "hidden", booleanValue(env, layer.isHidden()));
  napi_set_named_property(env, object, "blurRadius", numberValue(env, blur));
  const auto keys = layer.animationKeys();
  napi_value animations;
  napi_create_array_with_length(env, keys.size(), &animations);
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    napi_set_element(env, animations, i, addon::stringValue(env, keys[i]));
  }
  napi_set_named_property(env, object, "animations", animations);
  return object;
}

// contentLayers(windowNumber): the sublayers of the window's content-view
// layer, back to front by z position, each {frame, shownFrame, opacity,
// shownOpacity, zPosition, hidden, blurRadius, animations}; null when there is
// no such window or its content view has no layer.
napi_value contentLayers(napi_env env, napi_callback_info info) {
  const auto number = int32Argument(env, info, 0);
  if (!number) return nullptr;
  const auto window = findWindow(*number);
  const auto view = window ? window->contentView() : nullptr;
  if (!view || !view->layer()) {
    napi_value null;
    napi_get_null(env, &null);
    return null;
  }
  std::vector<std::shared_ptr<platform::Layer>> layers = view->layer()->sublayers();
  std::stable_sort(layers.begin(), layers.end(),
                   [](const auto& a, const auto& b) { return a->zPosition() < b->zPosition(); });
  const double now = platform::mediaTime(platform::RunLoop::main().now());
  napi_value list;
  napi_create_array_with_length(env, layers.size(), &list);
  for (std::uint32_t i = 0; i < layers.size(); ++i) napi_set_element(env, list, i, layerValue(env, *layers[i], now));
  return list;
}

// implicitAnimationCount(): layer changes that would have animated implicitly.
napi_value implicitAnimationCount(napi_env env, napi_callback_info) {
  return numberValue(env, static_cast<double>(platform::testing::implicitAnimationCount()));
}

}  // namespace

napi_value makeLayerTreeControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"contentLayers", contentLayers},
      {"implicitAnimationCount", implicitAnimationCount},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
