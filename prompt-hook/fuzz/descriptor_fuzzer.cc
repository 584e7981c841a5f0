// A descriptor file as found in the context directory: any bytes, checked as the
// hook checks the nearest ancestor's descriptor, with and without a product filter.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "prompt-hook/endpoint.h"

namespace {

using namespace korvo::promptlink;

constexpr pid_t kAncestor = 4321;
const std::string kContextDirectory = context_dir(1000);

// An endpoint is only ever the ancestor's own, behind a socket in the context directory.
void checkEndpoint(const Endpoint& endpoint, const std::optional<std::string>& filter) {
  const bool sound = endpoint.host_pid == static_cast<uint64_t>(kAncestor) &&
                     endpoint.socket_path == expected_socket_path(kContextDirectory, endpoint.token) &&
                     endpoint.socket_path.starts_with(kContextDirectory + "/") &&
                     (!filter || endpoint.product_id == *filter);
  if (!sound) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Result<JsonDocument> descriptor =
      parse_descriptor(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto* document = std::get_if<JsonDocument>(&descriptor);
  if (document == nullptr) return 0;
  for (const std::optional<std::string>& filter : {std::optional<std::string>(), std::optional<std::string>("korvo")}) {
    Validation validation = validate_descriptor(*document, kAncestor, kContextDirectory, filter);
    if (const auto* endpoint = std::get_if<Endpoint>(&validation)) checkEndpoint(*endpoint, filter);
  }
  return 0;
}
