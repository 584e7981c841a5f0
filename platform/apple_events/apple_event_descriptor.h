// Apple event descriptors: typed data (a process id, a Mach port's name, an
// error number), and Apple events, which add an event class and id, the
// target process, attributes and parameters. The class is looked up by name
// ("NSAppleEventDescriptor") and sends an event through
// "sendEventWithOptions:timeout:error:", which callers must check it
// responds to. A descriptor is used on one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/class_registry/class_definition.h"
#include "platform/class_registry/object.h"

namespace korvo::platform {

using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(const char (&code)[5]) {
  return (FourCharCode(static_cast<unsigned char>(code[0])) << 24) |
         (FourCharCode(static_cast<unsigned char>(code[1])) << 16) |
         (FourCharCode(static_cast<unsigned char>(code[2])) << 8) | FourCharCode(static_cast<unsigned char>(code[3]));
}

inline constexpr FourCharCode kTypeAppleEvent = fourCharCode("aevt");
inline constexpr FourCharCode kTypeKernelProcessID = fourCharCode("kpid");
inline constexpr FourCharCode kTypeMachPort = fourCharCode("port");
inline constexpr FourCharCode kTypeSInt32 = fourCharCode("long");
inline constexpr FourCharCode kKeyReplyPortAttribute = fourCharCode("repp");
inline constexpr FourCharCode kKeyErrorNumber = fourCharCode("errn");
inline constexpr FourCharCode kCoreEventClass = fourCharCode("aevt");
inline constexpr FourCharCode kAEAnswer = fourCharCode("ansr");

inline constexpr std::int16_t kAutoGenerateReturnID = -1;
inline constexpr std::int32_t kAnyTransactionID = 0;

// Send options: how the reply is awaited (the low two bits) and interaction.
inline constexpr std::uint32_t kAENoReply = 0x1;
inline constexpr std::uint32_t kAEWaitReply = 0x3;
inline constexpr std::uint32_t kAECanInteract = 0x20;

// What a send fails with.
inline constexpr int kNoErr = 0;
inline constexpr int kParamErr = -50;
inline constexpr int kProcNotFound = -600;
inline constexpr int kConnectionInvalid = -609;
inline constexpr int kErrAEEventNotHandled = -1708;
inline constexpr int kErrAETimeout = -1712;

inline constexpr std::string_view kAppleEventDescriptorClassName = "NSAppleEventDescriptor";
class NSAppleEventDescriptor;
// "sendEventWithOptions:timeout:error:": the reply, or null with *error set.
using SendEventSelector = std::shared_ptr<NSAppleEventDescriptor>(std::uint32_t options, double timeout, int* error);

class NSAppleEventDescriptor final : public Object {
 public:
  using Descriptors = std::map<FourCharCode, std::shared_ptr<NSAppleEventDescriptor>>;

  explicit NSAppleEventDescriptor(ClassRef cls) : Object(std::move(cls)) {}

  // Each null while the class is missing.
  static std::shared_ptr<NSAppleEventDescriptor> descriptorWithDescriptorType(FourCharCode type,
                                                                              std::span<const std::uint8_t> bytes);
  static std::shared_ptr<NSAppleEventDescriptor> descriptorWithProcessIdentifier(pid_t process);
  static std::shared_ptr<NSAppleEventDescriptor> descriptorWithInt32(std::int32_t value);
  // An event to the process `target` names; kAutoGenerateReturnID gives it a
  // return id of its own.
  static std::shared_ptr<NSAppleEventDescriptor> appleEventWithEventClass(FourCharCode eventClass, FourCharCode eventID,
                                                                          const NSAppleEventDescriptor& target,
                                                                          std::int16_t returnID,
                                                                          std::int32_t transactionID);

  FourCharCode descriptorType() const { return type_; }
  const std::vector<std::uint8_t>& data() const { return data_; }
  // The data as a 32-bit value in the machine's byte order, when it is 4 bytes.
  std::optional<std::int32_t> int32Value() const;

  // An Apple event's parts.
  FourCharCode eventClass() const { return eventClass_; }
  FourCharCode eventID() const { return eventID_; }
  std::int16_t returnID() const { return returnID_; }
  std::int32_t transactionID() const { return transactionID_; }
  // The target process; 0 when there is none.
  pid_t targetProcessIdentifier() const { return target_; }
  void setAttributeDescriptor(std::shared_ptr<NSAppleEventDescriptor> descriptor, FourCharCode keyword);
  std::shared_ptr<NSAppleEventDescriptor> attributeDescriptorForKeyword(FourCharCode keyword) const;
  void setParamDescriptor(std::shared_ptr<NSAppleEventDescriptor> descriptor, FourCharCode keyword);
  std::shared_ptr<NSAppleEventDescriptor> paramDescriptorForKeyword(FourCharCode keyword) const;
  const Descriptors& attributes() const { return attributes_; }
  const Descriptors& parameters() const { return parameters_; }

 private:
  static std::shared_ptr<NSAppleEventDescriptor> make();

  FourCharCode type_ = 0;
  std::vector<std::uint8_t> data_;
  FourCharCode eventClass_ = 0;
  FourCharCode eventID_ = 0;
  std::int16_t returnID_ = 0;
  std::int32_t transactionID_ = 0;
  pid_t target_ = 0;
  Descriptors attributes_;
  Descriptors parameters_;
};

// The class as this library registers it, without the selector `omitted`
// (none when empty), for tests that take it away.
ClassDefinition appleEventDescriptorClassDefinition(std::string_view omitted = {});

}  // namespace korvo::platform
