// The bytes of an XPC object in a message, with the rights of its endpoints
// passed beside them. Decoding reads what another process sent, so it
// accepts only one canonical form, within fixed limits. Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "platform/xpc/xpc_object.h"

namespace korvo::platform {

// Arrays and dictionaries nest at most this deep.
inline constexpr int kMaxXpcDepth = 16;

struct XpcEncoded {
  std::string bytes;
  // The endpoints' rights in the order the bytes name them; shared, not owned.
  std::vector<std::shared_ptr<const UniqueFd>> rights;
};

// None when the object nests too deep, holds a string that is not UTF-8 or
// has a NUL, or an endpoint without a right.
std::optional<XpcEncoded> encodeXpcObject(const XpcObject& object);

// The object, with each right given to the endpoint that names it; none for
// anything but the form encodeXpcObject writes (which names the rights in
// order, each once), or when rights are missing or left over.
std::optional<XpcObject> decodeXpcObject(std::string_view bytes,
                                         std::vector<std::shared_ptr<const UniqueFd>> rights);

}  // namespace korvo::platform
