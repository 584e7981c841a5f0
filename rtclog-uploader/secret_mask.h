// How rtclog_uploader shows a text that may carry a secret in its log lines: the secret
// options' names (akscrt, sectkn) however a caller spells them, and the mask over what belongs
// to a secret. Used by the option scan and the upload's path lines; program's single thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvo::rtclog_uploader {

// Logged in place of a secret, the same whatever the secret's length.
inline constexpr std::string_view kSecretMask = "********";

// Where a secret option's name ends in `element`, however the caller spelled it (any number
// of dashes, any letter case, more text after it); 0 when the element names no secret.
// A misspelled secret is still a secret, so it is masked although the scan ignores it.
std::size_t secretNameEnd(std::string_view element);

// `text` as a line may show it when it shows `element` followed by `tail`. An element that
// spells a secret name with more after it, as -akscrt=<secret> does, carries a secret: from
// where that name ends in `text` to the last `tail`, or to the end without one, is masked.
// Masking up to the tail rather than the element's own length keeps the secret out when the
// text shows the element changed (a loader reports a path with $LIB expanded). Any other
// element leaves `text` as it is.
std::string maskCarriedSecret(std::string_view text, std::string_view element,
                              std::string_view tail = {});

}  // namespace korvo::rtclog_uploader
