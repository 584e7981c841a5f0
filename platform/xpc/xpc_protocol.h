// C++ protocol classes over XPC connections, as the platform derives them
// from a protocol declaration: one table of a protocol's methods (member
// functions whose last argument is a reply block taking one bool) gives its
// interface, an exported object that calls an implementation, and typed
// calls through a proxy. Header only; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/xpc/xpc_connection.h"
#include "platform/xpc/xpc_interface.h"

namespace korvo::platform {

using XpcBoolReply = std::function<void(bool)>;

// How an argument of a C++ type travels; values reach unwrap only after the
// connection checked them against the declared type.
template <class T>
struct XpcArgument;

template <>
struct XpcArgument<bool> {
  static constexpr XpcArgumentType kType = XpcArgumentType::kBool;
  static XpcObject wrap(bool value) { return value; }
  static bool unwrap(const XpcObject& value) { return *value.get<bool>(); }
};
template <>
struct XpcArgument<std::int32_t> {
  static constexpr XpcArgumentType kType = XpcArgumentType::kInt32;
  static XpcObject wrap(std::int32_t value) { return std::int64_t{value}; }
  static std::int32_t unwrap(const XpcObject& value) { return static_cast<std::int32_t>(*value.get<std::int64_t>()); }
};
template <>
struct XpcArgument<std::uint32_t> {
  static constexpr XpcArgumentType kType = XpcArgumentType::kUInt32;
  static XpcObject wrap(std::uint32_t value) { return std::uint64_t{value}; }
  static std::uint32_t unwrap(const XpcObject& value) {
    return static_cast<std::uint32_t>(*value.get<std::uint64_t>());
  }
};
template <>
struct XpcArgument<std::uint64_t> {
  static constexpr XpcArgumentType kType = XpcArgumentType::kUInt64;
  static XpcObject wrap(std::uint64_t value) { return value; }
  static std::uint64_t unwrap(const XpcObject& value) { return *value.get<std::uint64_t>(); }
};
template <>
struct XpcArgument<double> {
  static constexpr XpcArgumentType kType = XpcArgumentType::kDouble;
  static XpcObject wrap(double value) { return value; }
  static double unwrap(const XpcObject& value) { return *value.get<double>(); }
};
template <>
struct XpcArgument<std::string> {
  static constexpr XpcArgumentType kType = XpcArgumentType::kString;
  static XpcObject wrap(const std::string& value) { return value; }
  static const std::string& unwrap(const XpcObject& value) { return *value.get<std::string>(); }
};
template <>
struct XpcArgument<XpcData> {
  static constexpr XpcArgumentType kType = XpcArgumentType::kData;
  static XpcObject wrap(const XpcData& value) { return value; }
  static const XpcData& unwrap(const XpcObject& value) { return *value.get<XpcData>(); }
};

template <class Protocol>
struct XpcProtocolMethod {
  XpcMethodSignature signature;
  std::function<void(Protocol& target, const XpcArray& arguments, XpcBoolReply reply)> call;
};

namespace xpc_protocol_detail {

template <class Protocol, class Types, class Method, std::size_t... I>
XpcProtocolMethod<Protocol> method(std::string selector, Method member, std::index_sequence<I...>) {
  XpcMethodSignature signature{std::move(selector),
                               {XpcArgument<std::tuple_element_t<I, Types>>::kType...},
                               {XpcArgumentType::kBool}};
  auto call = [member](Protocol& target, const XpcArray& arguments, XpcBoolReply reply) {
    (target.*member)(XpcArgument<std::tuple_element_t<I, Types>>::unwrap(arguments[I])..., std::move(reply));
  };
  return {std::move(signature), std::move(call)};
}

}  // namespace xpc_protocol_detail

// The method `member` of Protocol under `selector`; its last parameter is
// the reply block.
template <class Protocol, class... Parameters>
XpcProtocolMethod<Protocol> xpcProtocolMethod(std::string selector, void (Protocol::*member)(Parameters...)) {
  using Types = std::tuple<std::remove_cvref_t<Parameters>...>;
  constexpr std::size_t kArguments = sizeof...(Parameters) - 1;
  static_assert(std::is_same_v<std::tuple_element_t<kArguments, Types>, XpcBoolReply>,
                "a protocol method ends with its reply block");
  return xpc_protocol_detail::method<Protocol, Types>(std::move(selector), member,
                                                      std::make_index_sequence<kArguments>{});
}

template <class Protocol>
class XpcProtocol {
 public:
  // Made once per process and never destroyed: connection threads look
  // their calls up in it until the process ends, exit's static destructors
  // included. Keep it in a function-local static reference.
  static const XpcProtocol& make(std::string name, std::vector<XpcProtocolMethod<Protocol>> methods) {
    return *new XpcProtocol(std::move(name), std::move(methods));
  }
  XpcProtocol(const XpcProtocol&) = delete;
  XpcProtocol& operator=(const XpcProtocol&) = delete;

  const std::shared_ptr<const NSXPCInterface>& interface() const { return interface_; }

  // Calls `target` while it lives; once it is gone every call is answered false.
  std::shared_ptr<XpcExportedObject> exportedObject(std::weak_ptr<Protocol> target) const {
    return std::make_shared<Exported>(*this, std::move(target));
  }

 private:
  class Exported final : public XpcExportedObject {
   public:
    Exported(const XpcProtocol& protocol, std::weak_ptr<Protocol> target)
        : protocol_(protocol), target_(std::move(target)) {}

    void invoke(std::string_view selector, const XpcArray& arguments, XpcReply reply) override {
      XpcBoolReply answer = [reply = std::move(reply)](bool value) { reply({value}); };
      const auto method = protocol_.methods_.find(selector);
      const auto target = target_.lock();
      if (method == protocol_.methods_.end() || !target) return answer(false);
      method->second.call(*target, arguments, std::move(answer));
    }

   private:
    const XpcProtocol& protocol_;  // never destroyed
    std::weak_ptr<Protocol> target_;
  };

  XpcProtocol(std::string name, std::vector<XpcProtocolMethod<Protocol>> methods) {
    std::vector<XpcMethodSignature> signatures;
    for (auto& method : methods) {
      signatures.push_back(method.signature);
      methods_.emplace(method.signature.selector, std::move(method));
    }
    interface_ = NSXPCInterface::interfaceWithProtocol(std::move(name), signatures);
  }

  std::map<std::string, XpcProtocolMethod<Protocol>, std::less<>> methods_;
  std::shared_ptr<const NSXPCInterface> interface_;
};

// Calls `selector` on the peer through `proxy`; `reply` gets the peer's
// answer. A failed call never reaches `reply`: the proxy's error handler runs.
template <class... Arguments>
void xpcCall(const XpcRemoteObjectProxy& proxy, std::string_view selector, XpcBoolReply reply,
             const Arguments&... arguments) {
  proxy.invoke(selector, {XpcArgument<Arguments>::wrap(arguments)...},
               [reply = std::move(reply)](const XpcArray& values) {
                 if (reply) reply(*values[0].get<bool>());
               });
}

}  // namespace korvo::platform
