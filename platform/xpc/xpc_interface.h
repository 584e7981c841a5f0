// What one side of an XPC connection may call on the other: a protocol's
// methods, each with the types of its arguments and of the values its reply
// block takes. Connections check every call and every reply against it.
// Immutable once made; any thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xpc/xpc_object.h"

namespace korvo::platform {

// Argument types as methods declare them; 32-bit integers travel as 64-bit
// ones and must fit.
enum class XpcArgumentType { kBool, kInt32, kUInt32, kUInt64, kDouble, kString, kData };

struct XpcMethodSignature {
  std::string selector;
  std::vector<XpcArgumentType> arguments;
  std::vector<XpcArgumentType> reply;  // every method ends with a reply block
};

bool xpcValueMatches(XpcArgumentType type, const XpcObject& value);
bool xpcValuesMatch(const std::vector<XpcArgumentType>& types, const XpcArray& values);

class NSXPCInterface {
 public:
  static std::shared_ptr<const NSXPCInterface> interfaceWithProtocol(std::string protocolName,
                                                                      const std::vector<XpcMethodSignature>& methods);

  const std::string& protocolName() const { return protocolName_; }
  // Null for a selector the protocol does not declare.
  const XpcMethodSignature* method(std::string_view selector) const;

 private:
  NSXPCInterface(std::string protocolName, const std::vector<XpcMethodSignature>& methods);

  std::string protocolName_;
  std::map<std::string, XpcMethodSignature, std::less<>> methods_;
};

}  // namespace korvo::platform
