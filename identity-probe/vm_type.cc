/*
 * Maps a kind code to its report brand by a switch over the raw number, so a value that is no
 * enumerator, such as 0 or 17, falls to the default and reads "Unknown".
 */
#include "identity-probe/vm_type.h"

namespace korvo::hostsense {

std::string_view brand_of(uint32_t vm_type) {
  switch (vm_type) {
    case VMWARE: return "VMware";
    case VIRTUALBOX: return "VirtualBox";
    case XEN: return "Xen";
    case KVM: return "KVM";
    case HYPER_V: return "Hyper-V";
    case PARALLELS: return "Parallels";
    case QEMU: return "QEMU";
    case AWS_EC2: return "AWS EC2";
    case AZURE_VM: return "Azure VM";
    case ZELTARA_VARDEL: return "Zeltara Vardel";
    case TENCENT_CVM: return "Tencent CVM";
    case GOOGLE_CLOUD: return "Google Cloud";
    case DOCKER: return "Docker";
    case LXC: return "LXC";
    case KUBERNETES: return "Kubernetes";
    case CONTAINERD: return "Containerd";
    case TIME_EVIDENCE: return "Time Evidence";
    // NONE and OTHER are codes in the table with names of their own, unlike codes outside it.
    case NONE: return "None";
    case OTHER: return "Other";
    default: return "Unknown";
  }
}

}  // namespace korvo::hostsense
