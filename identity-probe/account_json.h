// The strict JSON reader of the account line (RFC 8259, no extensions): finds
// the account text in {"account": "..."} among other members, or in ["..."].
// Called by the account line reader on the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvo::hostsense {

// `text` is valid UTF-8 holding exactly one JSON value, with JSON white space
// around it. Answers the decoded account string (not yet trimmed), or nothing
// when the text is not JSON or not one of the two accepted forms. A string
// whose escapes leave a surrogate unpaired is well-formed but holds no text:
// it may stand anywhere except as the account.
std::optional<std::string> account_from_json(std::string_view text);

}  // namespace korvo::hostsense
