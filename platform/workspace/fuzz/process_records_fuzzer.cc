// What the running-applications registry reads that other processes wrote:
// /proc stat lines (whose command name the process picks), record names,
// and record texts. Any bytes go to every reader; what one accepts must
// come back unchanged through its writer.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/workspace/application_records.h"
#include "platform/workspace/process_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto status = parseProcessStat(text); status && !std::isalpha(static_cast<unsigned char>(status->state))) {
    __builtin_trap();
  }
  if (const auto key = parseProcessKey(text); key && (key->processIdentifier <= 0 || processKeyText(*key) != text)) {
    __builtin_trap();
  }
  if (const auto bundle = parseApplicationRecord(text); bundle && applicationRecordText(*bundle) != text) {
    __builtin_trap();
  }
  if (const auto activation = parseActivationRecord(text); activation && activationRecordText(*activation) != text) {
    __builtin_trap();
  }
  return 0;
}
