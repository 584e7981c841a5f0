// Window server controls: owner windows that play the host app's Electron
// windows (their content view's native handle is what script passes on), the
// screens, the pointer and its cursor, mouse gestures played into the event
// queue, and the windows on screen as a test sees them.
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addon-support/js_value.h"
#include "platform/layer_tree/media_time.h"
#include "platform/runloop/run_loop.h"
#include "platform/window_server/application.h"
#include "platform/window_server/button.h"
#include "platform/window_server/testing/window_server_testing.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"
#include "tests/control-addon/owner_windows.h"

namespace korvo::testing {
namespace {

using platform::Window;

napi_value int64Value(napi_env env, std::int64_t value) {
  napi_value result;
  napi_create_int64(env, value, &result);
  return result;
}

// createOwnerWindow([x, y, width, height]): {windowNumber, handle}; the handle
// is the 8-byte Buffer an Electron window's getNativeWindowHandle() gives.
napi_value createOwnerWindow(napi_env env, napi_callback_info info) {
  const auto frame = rectOf(env, argumentAt(env, info, 0));
  if (!frame) {
    napi_throw_type_error(env, nullptr, "argument 0 must be [x, y, width, height]");
    return nullptr;
  }
  auto window = std::make_shared<Window>(*frame, platform::window_style::kTitled | platform::window_style::kResizable,
                                         platform::BackingStoreType::kBuffered, false);
  window->orderFront();
  ownerWindows()[window->windowNumber()] = window;
  const std::uint64_t handle = window->contentView()->nativeHandle();
  napi_value buffer;
  void* bytes = nullptr;
  napi_create_buffer(env, sizeof handle, &bytes, &buffer);
  std::memcpy(bytes, &handle, sizeof handle);
  napi_value result;
  napi_create_object(env, &result);
  napi_set_named_property(env, result, "windowNumber", int64Value(env, window->windowNumber()));
  napi_set_named_property(env, result, "handle", buffer);
  return result;
}

std::shared_ptr<Window> ownerArgument(napi_env env, napi_callback_info info) {
  const auto number = int32Argument(env, info, 0);
  if (!number) return nullptr;
  const auto found = ownerWindows().find(*number);
  if (found == ownerWindows().end()) {
    napi_throw_error(env, nullptr, "no such owner window");
    return nullptr;
  }
  return found->second;
}

// closeOwnerWindow(windowNumber): the window goes, as when the app closes it.
napi_value closeOwnerWindow(napi_env env, napi_callback_info info) {
  if (const auto window = ownerArgument(env, info)) ownerWindows().erase(window->windowNumber());
  return addon::undefinedValue(env);
}

// moveOwnerWindow(windowNumber, [x, y, width, height]): child windows move along.
napi_value moveOwnerWindow(napi_env env, napi_callback_info info) {
  const auto window = ownerArgument(env, info);
  const auto frame = window ? rectOf(env, argumentAt(env, info, 1)) : std::nullopt;
  if (window && frame) window->setFrame(*frame, true);
  return addon::undefinedValue(env);
}

// setOwnerMiniaturized(windowNumber, bool).
napi_value setOwnerMiniaturized(napi_env env, napi_callback_info info) {
  if (const auto window = ownerArgument(env, info)) {
    booleanArgument(env, info, 1) ? window->miniaturize() : window->deminiaturize();
  }
  return addon::undefinedValue(env);
}

// setScreens([{frame: [..], visibleFrame: [..]}, ...]): the primary screen first.
napi_value setScreens(napi_env env, napi_callback_info info) {
  napi_value list = argumentAt(env, info, 0);
  std::uint32_t length = 0;
  std::vector<platform::Screen> screens;
  bool ok = list != nullptr && napi_get_array_length(env, list, &length) == napi_ok;
  for (std::uint32_t i = 0; ok && i < length; ++i) {
    napi_value element, frame, visible;
    ok = napi_get_element(env, list, i, &element) == napi_ok &&
         napi_get_named_property(env, element, "frame", &frame) == napi_ok &&
         napi_get_named_property(env, element, "visibleFrame", &visible) == napi_ok;
    const auto f = ok ? rectOf(env, frame) : std::nullopt;
    const auto v = ok ? rectOf(env, visible) : std::nullopt;
    ok = f && v;
    if (ok) screens.push_back({*f, *v});
  }
  if (!ok) {
    napi_throw_type_error(env, nullptr, "argument 0 must be a list of {frame, visibleFrame}");
    return nullptr;
  }
  platform::testing::setScreens(std::move(screens));
  return addon::undefinedValue(env);
}

// setMouseLocation(x, y), in screen coordinates.
napi_value setMouseLocation(napi_env env, napi_callback_info info) {
  const auto x = doubleArgument(env, info, 0);
  const auto y = x ? doubleArgument(env, info, 1) : std::nullopt;
  if (x && y) platform::testing::setMouseLocation({*x, *y});
  return addon::undefinedValue(env);
}

std::optional<double> finiteMember(napi_env env, napi_value object, const char* name) {
  napi_value value;
  double number = 0;
  if (napi_get_named_property(env, object, name, &value) != napi_ok ||
      napi_get_value_double(env, value, &number) != napi_ok || !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

std::optional<platform::EventType> mouseEventType(napi_env env, napi_value object) {
  napi_value value;
  if (napi_get_named_property(env, object, "type", &value) != napi_ok) return std::nullopt;
  const auto name = bytesOf(env, value);
  if (!name) return std::nullopt;
  static const std::map<std::string, platform::EventType> kTypes = {
      {"leftMouseDown", platform::EventType::kLeftMouseDown},
      {"leftMouseDragged", platform::EventType::kLeftMouseDragged},
      {"leftMouseUp", platform::EventType::kLeftMouseUp},
      {"mouseMoved", platform::EventType::kMouseMoved},
  };
  const auto found = kTypes.find(*name);
  if (found == kTypes.end()) return std::nullopt;
  return found->second;
}

// injectMouseEvents([{type, x, y, at}, ...]): queues a gesture for the main
// loop to deliver; type is leftMouseDown, leftMouseDragged, leftMouseUp or
// mouseMoved, (x, y) a screen point, at the milliseconds (not below 0) after
// now. On the manual clock each event moves it to its time; a gesture whose
// press starts a tracking loop must end with its release. Nothing is queued
// when any entry is malformed.
napi_value injectMouseEvents(napi_env env, napi_callback_info info) {
  napi_value list = argumentAt(env, info, 0);
  std::uint32_t length = 0;
  bool ok = list != nullptr && napi_get_array_length(env, list, &length) == napi_ok;
  const double now = platform::mediaTime(platform::RunLoop::main().now());
  std::vector<platform::Event> events;
  for (std::uint32_t i = 0; ok && i < length; ++i) {
    napi_value entry;
    ok = napi_get_element(env, list, i, &entry) == napi_ok;
    const auto type = ok ? mouseEventType(env, entry) : std::nullopt;
    const auto x = ok ? finiteMember(env, entry, "x") : std::nullopt;
    const auto y = ok ? finiteMember(env, entry, "y") : std::nullopt;
    const auto at = ok ? finiteMember(env, entry, "at") : std::nullopt;
    ok = type && x && y && at && *at >= 0;
    if (ok) events.push_back(platform::testing::mouseEvent(*type, {*x, *y}, now + *at / 1000));
  }
  if (!ok) {
    napi_throw_type_error(env, nullptr, "argument 0 must be a list of {type, x, y, at} with at not below 0");
    return nullptr;
  }
  if (const auto clock = mainLoopManualClock()) {
    platform::testing::deliverEventsOn(platform::RunLoop::main(), clock);
  } else {
    platform::testing::deliverEventsInRealTimeOn(platform::RunLoop::main());
  }
  for (const auto& event : events) platform::Application::shared().postEvent(event);
  return addon::undefinedValue(env);
}

// pointer(): {location: [x, y], cursor: "arrow" | "pointingHand"}.
napi_value pointer(napi_env env, napi_callback_info) {
  const auto& server = platform::WindowServer::shared();
  const platform::Point location = server.mouseLocation();
  napi_value result, point;
  napi_create_object(env, &result);
  napi_create_array_with_length(env, 2, &point);
  napi_set_element(env, point, 0, numberValue(env, location.x));
  napi_set_element(env, point, 1, numberValue(env, location.y));
  napi_set_named_property(env, result, "location", point);
  const bool hand = server.currentCursor() == platform::Cursor::kPointingHand;
  napi_set_named_property(env, result, "cursor", addon::stringValue(env, hand ? "pointingHand" : "arrow"));
  return result;
}

// windows(): the windows on screen, front first, each {windowNumber, title,
// frame, alpha, level, opaque, hasShadow, parentWindowNumber (0: none)}.
napi_value windows(napi_env env, napi_callback_info) {
  const auto onScreen = platform::WindowServer::shared().orderedWindows();
  napi_value list;
  napi_create_array_with_length(env, onScreen.size(), &list);
  for (std::uint32_t i = 0; i < onScreen.size(); ++i) {
    const Window& window = *onScreen[i];
    napi_value object;
    napi_create_object(env, &object);
    napi_set_named_property(env, object, "windowNumber", int64Value(env, window.windowNumber()));
    napi_set_named_property(env, object, "title", addon::stringValue(env, window.title()));
    napi_set_named_property(env, object, "frame", rectValue(env, window.frame()));
    napi_set_named_property(env, object, "alpha", numberValue(env, window.alphaValue()));
    napi_set_named_property(env, object, "level", int64Value(env, window.level()));
    napi_set_named_property(env, object, "opaque", booleanValue(env, window.isOpaque()));
    napi_set_named_property(env, object, "hasShadow", booleanValue(env, window.hasShadow()));
    const Window* parent = window.parentWindow();
    napi_set_named_property(env, object, "parentWindowNumber",
                            int64Value(env, parent != nullptr ? parent->windowNumber() : 0));
    napi_set_element(env, list, i, object);
  }
  return list;
}

void collectButtons(const platform::View& view, std::vector<const platform::Button*>& buttons) {
  if (const auto* button = dynamic_cast<const platform::Button*>(&view)) buttons.push_back(button);
  for (const auto& subview : view.subviews()) collectButtons(*subview, buttons);
}

// buttons(windowNumber): the push buttons in the window's content view, in
// view order, each {toolTip, accessibilityLabel, hidden}; null when there is
// no such window.
napi_value buttons(napi_env env, napi_callback_info info) {
  const auto number = int32Argument(env, info, 0);
  if (!number) return nullptr;
  const auto window = findWindow(*number);
  if (!window) {
    napi_value null;
    napi_get_null(env, &null);
    return null;
  }
  std::vector<const platform::Button*> found;
  if (window->contentView()) collectButtons(*window->contentView(), found);
  return listValue(env, found, [env](const platform::Button* button) {
    napi_value object;
    napi_create_object(env, &object);
    napi_set_named_property(env, object, "toolTip", addon::stringValue(env, button->toolTip()));
    napi_set_named_property(env, object, "accessibilityLabel", addon::stringValue(env, button->accessibilityLabel()));
    napi_set_named_property(env, object, "hidden", booleanValue(env, button->isHidden()));
    return object;
  });
}

// reset(): owner windows closed, the default screen, the pointer at the
// origin, no queued event.
napi_value reset(napi_env env, napi_callback_info) {
  ownerWindows().clear();
  platform::testing::resetWindowServer();
  return addon::undefinedValue(env);
}

}  // namespace

napi_value makeWindowServerControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"createOwnerWindow", createOwnerWindow},
      {"closeOwnerWindow", closeOwnerWindow},
      {"moveOwnerWindow", moveOwnerWindow},
      {"setOwnerMiniaturized", setOwnerMiniaturized},
      {"setScreens", setScreens},
      {"setMouseLocation", setMouseLocation},
      {"injectMouseEvents", injectMouseEvents},
      {"pointer", pointer},
      {"windows", windows},
      {"buttons", buttons},
      {"reset", reset},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
