// The account line as the host app (or anyone) writes it to standard input:
// any bytes. A line that is accepted must give an account that keeps the
// security library's contract.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/utf8.h"
#include "identity-probe/account_line.h"
#include "identity-probe/white_space.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::hostsense;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> account = account_from_line(line);
  if (!account) return 0;
  const bool keeps_contract = !account->empty() && account->size() <= MAX_ACCOUNT_BYTES &&
                              korvo::is_valid_utf8(*account) &&
                              account->find('\0') == std::string::npos &&
                              trim_white_space(*account).size() == account->size();
  if (!keeps_contract) std::abort();
  return 0;
}
