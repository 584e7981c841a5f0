/*
 * Implements the descriptor class that the class registry hands out. Every factory goes through
 * make, which looks the class up by name and yields null when it is missing, and then fills plain
 * fields. A file-scope registrar registers the class during static initialization, with a send
 * method that forwards to sendAppleEvent.
 */
#include "platform/apple_events/apple_event_descriptor.h"

#include <atomic>
#include <cstring>

#include "platform/apple_events/apple_event_send.h"
#include "platform/class_registry/class_registrar.h"
#include "platform/class_registry/class_registry.h"

namespace korvo::platform {
namespace {

// Each call takes a fresh value from a shared atomic counter and loops while the result is not
// positive. After 32767 the counter wraps and the loop climbs back to 1, so a generated id is
// never 0 or the -1 sentinel.
std::int16_t nextReturnID() {
  static std::atomic<std::int16_t> last{0};
  std::int16_t id = 0;
  do {
    id = static_cast<std::int16_t>(last.fetch_add(1) + 1);
  } while (id <= 0);  // wrapped: generated ids are positive
  return id;
}

// Copies the bytes in machine order, the same order int32Value reads back, so a value round-trips
// unchanged.
std::vector<std::uint8_t> int32Bytes(std::int32_t value) {
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

}  // namespace

std::shared_ptr<NSAppleEventDescriptor> NSAppleEventDescriptor::make() {
  const ClassRef cls = lookUpClass(kAppleEventDescriptorClassName);
  // A factory that returns some other Object type also gives null here, just as a missing class
  // does.
  return cls ? std::dynamic_pointer_cast<NSAppleEventDescriptor>(cls->makeInstance()) : nullptr;
}

std::shared_ptr<NSAppleEventDescriptor> NSAppleEventDescriptor::descriptorWithDescriptorType(
    FourCharCode type, std::span<const std::uint8_t> bytes) {
  auto descriptor = make();
  if (!descriptor) return nullptr;
  descriptor->type_ = type;
  descriptor->data_.assign(bytes.begin(), bytes.end());
  return descriptor;
}

std::shared_ptr<NSAppleEventDescriptor> NSAppleEventDescriptor::descriptorWithProcessIdentifier(pid_t process) {
  return descriptorWithDescriptorType(kTypeKernelProcessID, int32Bytes(process));
}

std::shared_ptr<NSAppleEventDescriptor> NSAppleEventDescriptor::descriptorWithInt32(std::int32_t value) {
  return descriptorWithDescriptorType(kTypeSInt32, int32Bytes(value));
}

std::shared_ptr<NSAppleEventDescriptor> NSAppleEventDescriptor::appleEventWithEventClass(
    FourCharCode eventClass, FourCharCode eventID, const NSAppleEventDescriptor& target, std::int16_t returnID,
    std::int32_t transactionID) {
  auto event = make();
  if (!event) return nullptr;
  event->type_ = kTypeAppleEvent;
  event->eventClass_ = eventClass;
  event->eventID_ = eventID;
  // Only the -1 sentinel is replaced; 0 and other negatives are kept as given.
  event->returnID_ = returnID == kAutoGenerateReturnID ? nextReturnID() : returnID;
  event->transactionID_ = transactionID;
  // Only a kpid descriptor of exactly 4 bytes names a process. Anything else leaves target 0,
  // which sendAppleEvent refuses with kParamErr.
  if (target.descriptorType() == kTypeKernelProcessID) event->target_ = target.int32Value().value_or(0);
  return event;
}

std::optional<std::int32_t> NSAppleEventDescriptor::int32Value() const {
  std::int32_t value = 0;
  // Any other length, empty included, gives nullopt instead of a partial read.
  if (data_.size() != sizeof value) return std::nullopt;
  std::memcpy(&value, data_.data(), sizeof value);
  return value;
}

void NSAppleEventDescriptor::setAttributeDescriptor(std::shared_ptr<NSAppleEventDescriptor> descriptor,
                                                    FourCharCode keyword) {
  // A null descriptor is ignored and keeps any entry already under the keyword; a non-null one
  // replaces it.
  if (descriptor) attributes_[keyword] = std::move(descriptor);
}

std::shared_ptr<NSAppleEventDescriptor> NSAppleEventDescriptor::attributeDescriptorForKeyword(FourCharCode keyword) const {
  const auto found = attributes_.find(keyword);
  return found == attributes_.end() ? nullptr : found->second;
}

void NSAppleEventDescriptor::setParamDescriptor(std::shared_ptr<NSAppleEventDescriptor> descriptor,
                                                FourCharCode keyword) {
  if (descriptor) parameters_[keyword] = std::move(descriptor);
}

std::shared_ptr<NSAppleEventDescriptor> NSAppleEventDescriptor::paramDescriptorForKeyword(FourCharCode keyword) const {
  const auto found = parameters_.find(keyword);
  return found == parameters_.end() ? nullptr : found->second;
}

ClassDefinition appleEventDescriptorClassDefinition(std::string_view omitted) {
  ClassDefinition definition{std::string(kAppleEventDescriptorClassName)};
  definition.factory([](const ClassRef& cls) -> ObjectRef { return std::make_shared<NSAppleEventDescriptor>(cls); });
  // Leaving this selector out builds the class without a send method, for tests of callers'
  // responds-to checks.
  if (omitted != "sendEventWithOptions:timeout:error:") {
    definition.instanceMethod<SendEventSelector>(
        "sendEventWithOptions:timeout:error:",
        [](Object& self, std::uint32_t options, double timeout, int* error) -> std::shared_ptr<NSAppleEventDescriptor> {
          auto* event = dynamic_cast<NSAppleEventDescriptor*>(&self);
          // kParamErr stands when self is not a descriptor, giving a null reply; a null error
          // pointer simply drops the status.
          int status = kParamErr;
          auto reply = event != nullptr ? sendAppleEvent(*event, options, timeout, status) : nullptr;
          if (error != nullptr) *error = status;
          return reply;
        });
  }
  return definition;
}

namespace {

const ClassRegistrar kAppleEventDescriptorClass(appleEventDescriptorClassDefinition());

}  // namespace
}  // namespace korvo::platform
