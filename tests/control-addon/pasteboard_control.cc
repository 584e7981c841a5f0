// Pasteboard controls: refuse this process's writes, and copy or look as
// another application would (items of typed strings, or Buffers to copy).
#include <vector>

#include "addon-support/js_value.h"
#include "platform/pasteboard/pasteboard.h"
#include "platform/pasteboard/testing/pasteboard_testing.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

napi_value setWritesFail(napi_env env, napi_callback_info info) {
  platform::testing::setPasteboardWritesFail(booleanArgument(env, info, 0));
  return addon::undefinedValue(env);
}

// One object per item; its own properties in order are the types.
std::optional<platform::PasteboardItem> readItem(napi_env env, napi_value object) {
  platform::PasteboardItem item;
  const bool read = forEachProperty(env, object, [&](napi_value name, napi_value value) {
    const auto type = bytesOf(env, name);
    const auto data = bytesOf(env, value);
    if (type && data) item.set(*type, *data);
    return type && data;
  });
  if (!read) return std::nullopt;
  return item;
}

// copy([{type: data, ...}, ...]): true when the pasteboard took the items.
napi_value copy(napi_env env, napi_callback_info info) {
  napi_value list = argumentAt(env, info, 0);
  std::uint32_t length = 0;
  bool ok = list != nullptr && napi_get_array_length(env, list, &length) == napi_ok;
  std::vector<platform::PasteboardItem> items;
  for (std::uint32_t i = 0; ok && i < length; ++i) {
    napi_value element;
    napi_get_element(env, list, i, &element);
    auto item = readItem(env, element);
    ok = item.has_value();
    if (ok) items.push_back(std::move(*item));
  }
  platform::Pasteboard board = platform::Pasteboard::general();
  ok = ok && board.clearContents() && board.writeItems(items);
  napi_value result;
  napi_get_boolean(env, ok, &result);
  return result;
}

// items(): every item as an object of its types, in order, data as text.
napi_value items(napi_env env, napi_callback_info) {
  const auto all = platform::Pasteboard::general().items();
  napi_value list;
  napi_create_array_with_length(env, all.size(), &list);
  for (std::uint32_t i = 0; i < all.size(); ++i) {
    napi_value object;
    napi_create_object(env, &object);
    for (const auto& [type, data] : all[i].representations) {
      napi_set_named_property(env, object, type.c_str(), addon::stringValue(env, data));
    }
    napi_set_element(env, list, i, object);
  }
  return list;
}

}  // namespace

napi_value makePasteboardControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"setWritesFail", setWritesFail},
      {"copy", copy},
      {"items", items},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
