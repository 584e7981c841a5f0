// The response line the host app answers with: any bytes, checked against one fixed
// nonce and token (the seeds are proved with them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "prompt-hook/json_reader.h"
#include "prompt-hook/protocol.h"

namespace {

using namespace korvo::promptlink;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kNonce = std::string(32, '0') + std::string(32, 'f');

// An accepted context is the response's own "context", within its limit.
void checkContext(std::string_view line, const std::string& context) {
  JsonDocument response;
  Failure failure;
  if (!parse_json(line, response, failure) || string_member(response, "context") != context ||
      context.size() > MAX_CONTEXT_BYTES) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  Result<std::string> context = check_response(line, kNonce, kToken);
  if (const auto* accepted = std::get_if<std::string>(&context)) checkContext(line, *accepted);
  return 0;
}
