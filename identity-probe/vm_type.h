// The kind codes of the virtual-machine verdict and their display names (the
// report's brand). Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvo::hostsense {

// Kind codes; the detectors produce 10, 11, 13, 15, 16 and 71.
enum VmType : uint32_t {
  VMWARE = 10,
  VIRTUALBOX = 11,
  XEN = 12,
  KVM = 13,
  HYPER_V = 14,
  PARALLELS = 15,
  QEMU = 16,
  AWS_EC2 = 30,
  AZURE_VM = 31,
  ZELTARA_VARDEL = 32,
  TENCENT_CVM = 33,
  GOOGLE_CLOUD = 34,
  DOCKER = 50,
  LXC = 51,
  KUBERNETES = 52,
  CONTAINERD = 53,
  TIME_EVIDENCE = 71,
  NONE = 91,
  OTHER = 92,
};

// "Unknown" for a code outside the table.
std::string_view brand_of(uint32_t vm_type);

}  // namespace korvo::hostsense
