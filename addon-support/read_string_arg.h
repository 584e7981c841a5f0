// How an addon reads a string argument: its UTF-8 text, or nothing when the
// value is missing or of another type. Called by the addons' script functions,
// on the script thread.
#pragma once

#include <node_api.h>

#include <optional>
#include <string>

namespace korvo::addon {

enum class EmbeddedNul {
  kCut,   // the text ends at the first NUL character, as a C string would
  kKeep,  // every character is kept, so that a caller can refuse such a text
};

// Asks for the byte length, then copies into a zeroed buffer one byte longer.
// `value` may be nullptr (an argument that was not passed).
std::optional<std::string> readStringArg(napi_env env, napi_value value,
                                         EmbeddedNul nul = EmbeddedNul::kCut);

}  // namespace korvo::addon
