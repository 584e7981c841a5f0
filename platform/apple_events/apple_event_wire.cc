#include "platform/apple_events/apple_event_wire.h"

#include <cstring>

#include "common/little_endian.h"

namespace korvo::platform {
namespace {

constexpr std::string_view kMagic = "KAE1";

bool putDescriptors(AppleEventWire& wire, const NSAppleEventDescriptor::Descriptors& descriptors) {
  if (descriptors.size() > kMaxAppleEventDescriptors) return false;
  appendLittleEndian(wire.bytes, static_cast<std::uint16_t>(descriptors.size()));
  for (const auto& [keyword, descriptor] : descriptors) {
    appendLittleEndian(wire.bytes, keyword);
    appendLittleEndian(wire.bytes, descriptor->descriptorType());
    if (descriptor->descriptorType() == kTypeMachPort) {
      const auto name = descriptor->int32Value();
      if (!name) return false;
      appendLittleEndian(wire.bytes, std::uint32_t{4});
      appendLittleEndian(wire.bytes, static_cast<std::uint32_t>(wire.portNames.size()));
      wire.portNames.push_back(static_cast<std::uint32_t>(*name));
      continue;
    }
    const auto& data = descriptor->data();
    appendLittleEndian(wire.bytes, static_cast<std::uint32_t>(data.size()));
    wire.bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
  }
  return true;
}

class Reader {
 public:
  Reader(std::string_view bytes, std::span<const std::uint32_t> portNames) : rest_(bytes), portNames_(portNames) {}

  template <class Unsigned>
  std::optional<Unsigned> number() {
    return takeLittleEndian<Unsigned>(rest_);
  }

  // Keywords come in ascending order, once each, as the encoder writes them.
  template <class Set>
  bool descriptors(Set set) {
    const auto count = number<std::uint16_t>();
    if (!count || *count > kMaxAppleEventDescriptors) return false;
    std::optional<FourCharCode> previous;
    for (std::uint16_t i = 0; i < *count; ++i) {
      const auto keyword = number<std::uint32_t>();
      const auto type = number<std::uint32_t>();
      const auto size = number<std::uint32_t>();
      if (!keyword || !type || !size || *size > rest_.size() || (previous && *keyword <= *previous)) return false;
      previous = keyword;
      std::vector<std::uint8_t> data(rest_.begin(), rest_.begin() + *size);
      rest_.remove_prefix(*size);
      if (*type == kTypeMachPort && !portName(data)) return false;
      auto descriptor = NSAppleEventDescriptor::descriptorWithDescriptorType(*type, data);
      if (!descriptor) return false;
      set(std::move(descriptor), *keyword);
    }
    return true;
  }

  bool done() const { return rest_.empty() && nextPort_ == portNames_.size(); }

 private:
  // A port descriptor names the next right; its data becomes the right's name here.
  bool portName(std::vector<std::uint8_t>& data) {
    std::string_view wire(reinterpret_cast<const char*>(data.data()), data.size());
    const auto index = takeLittleEndian<std::uint32_t>(wire);
    if (!index || !wire.empty() || *index != nextPort_ || *index >= portNames_.size()) return false;
    const std::uint32_t name = portNames_[nextPort_++];
    std::memcpy(data.data(), &name, sizeof name);  // the machine's byte order, as a port descriptor holds it
    return true;
  }

  std::string_view rest_;
  std::span<const std::uint32_t> portNames_;
  std::size_t nextPort_ = 0;
};

}  // namespace

std::optional<AppleEventWire> encodeAppleEvent(const NSAppleEventDescriptor& event) {
  if (event.descriptorType() != kTypeAppleEvent) return std::nullopt;
  AppleEventWire wire;
  wire.bytes.append(kMagic);
  appendLittleEndian(wire.bytes, event.eventClass());
  appendLittleEndian(wire.bytes, event.eventID());
  appendLittleEndian(wire.bytes, static_cast<std::uint16_t>(event.returnID()));
  appendLittleEndian(wire.bytes, static_cast<std::uint32_t>(event.transactionID()));
  if (!putDescriptors(wire, event.attributes()) || !putDescriptors(wire, event.parameters())) return std::nullopt;
  return wire;
}

std::shared_ptr<NSAppleEventDescriptor> decodeAppleEvent(std::string_view bytes,
                                                         std::span<const std::uint32_t> portNames, pid_t receiver) {
  if (!bytes.starts_with(kMagic)) return nullptr;
  Reader reader(bytes.substr(kMagic.size()), portNames);
  const auto eventClass = reader.number<std::uint32_t>();
  const auto eventID = reader.number<std::uint32_t>();
  const auto returnID = reader.number<std::uint16_t>();
  const auto transactionID = reader.number<std::uint32_t>();
  const auto target = NSAppleEventDescriptor::descriptorWithProcessIdentifier(receiver);
  if (!eventClass || !eventID || !returnID || !transactionID || !target) return nullptr;
  auto event = NSAppleEventDescriptor::appleEventWithEventClass(*eventClass, *eventID, *target,
                                                                static_cast<std::int16_t>(*returnID),
                                                                static_cast<std::int32_t>(*transactionID));
  // A return id of -1 on the wire would make a new one here: none is ever sent.
  if (!event || event->returnID() != static_cast<std::int16_t>(*returnID)) return nullptr;
  const bool read = reader.descriptors([&](auto descriptor, FourCharCode keyword) {
                      event->setAttributeDescriptor(std::move(descriptor), keyword);
                    }) &&
                    reader.descriptors([&](auto descriptor, FourCharCode keyword) {
                      event->setParamDescriptor(std::move(descriptor), keyword);
                    });
  return read && reader.done() ? event : nullptr;
}

}  // namespace korvo::platform
