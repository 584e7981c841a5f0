// The account line as the host app (or anyone) writes it to standard input:
// any bytes. A line that is accepted must give an account that keeps the
// security library's contract, and one more member, whatever it holds, must
// not change that account.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "identity-probe/account_line.h"
#include "identity-probe/white_space.h"

namespace {

// The line with a member put first into its object, names and strings with
// unpaired surrogates; nothing for the array form.
std::optional<std::string> with_another_member(std::string_view line) {
  const std::size_t brace = line.find_first_not_of(" \t\n\r");
  if (brace == std::string_view::npos || line[brace] != '{') return std::nullopt;
  std::string widened(line);
  widened.insert(brace + 1, R"("\udc00":["\ud800",{"\ud800x":"\udfff\ud800"}],)");
  return widened;
}

}  // namespace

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
  const std::optional<std::string> widened = with_another_member(line);
  if (widened && widened->size() <= MAX_LINE_BYTES && account_from_line(*widened) != account) std::abort();
  return 0;
}
