/*
 * Checks call values against declared argument types and stores an interface's method signatures
 * by selector, which NSXPCConnection uses to refuse undeclared or mistyped calls and replies.
 */
#include "platform/xpc/xpc_interface.h"

#include <cstdint>
#include <limits>

namespace korvo::platform {

bool xpcValueMatches(XpcArgumentType type, const XpcObject& value) {
  switch (type) {
    case XpcArgumentType::kBool:
      return value.get<bool>() != nullptr;
    // Integers are carried as int64, so kInt32 accepts only values in the 32-bit range; 2147483648
    // fails.
    case XpcArgumentType::kInt32: {
      const auto* number = value.get<std::int64_t>();
      return number != nullptr && *number >= std::numeric_limits<std::int32_t>::min() &&
             *number <= std::numeric_limits<std::int32_t>::max();
    }
    // Only unsigned values match: an int64 holding 5 is not a kUInt32.
    case XpcArgumentType::kUInt32: {
      const auto* number = value.get<std::uint64_t>();
      return number != nullptr && *number <= std::numeric_limits<std::uint32_t>::max();
    }
    case XpcArgumentType::kUInt64:
      return value.get<std::uint64_t>() != nullptr;
    case XpcArgumentType::kDouble:
      return value.get<double>() != nullptr;
    case XpcArgumentType::kString:
      return value.get<std::string>() != nullptr;
    case XpcArgumentType::kData:
      return value.get<XpcData>() != nullptr;
  }
  // Reached only for a value outside the enum's listed cases, which matches nothing.
  return false;
}

bool xpcValuesMatch(const std::vector<XpcArgumentType>& types, const XpcArray& values) {
  // Extra or missing values fail just as wrong types do.
  if (types.size() != values.size()) return false;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (!xpcValueMatches(types[i], values[i])) return false;
  }
  return true;
}

std::shared_ptr<const NSXPCInterface> NSXPCInterface::interfaceWithProtocol(
    std::string protocolName, const std::vector<XpcMethodSignature>& methods) {
  return std::shared_ptr<const NSXPCInterface>(new NSXPCInterface(std::move(protocolName), methods));
}

NSXPCInterface::NSXPCInterface(std::string protocolName, const std::vector<XpcMethodSignature>& methods)
    : protocolName_(std::move(protocolName)) {
  // emplace keeps the first signature given for a selector, so a repeated selector is ignored.
  for (const auto& method : methods) methods_.emplace(method.selector, method);
}

const XpcMethodSignature* NSXPCInterface::method(std::string_view selector) const {
  const auto found = methods_.find(selector);
  return found == methods_.end() ? nullptr : &found->second;
}

}  // namespace korvo::platform
