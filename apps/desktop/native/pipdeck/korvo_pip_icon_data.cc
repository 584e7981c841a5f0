/*
 * Holds the two chrome icons as Base64 text and decodes one with OpenSSL's streaming decoder on
 * each call. Each caller therefore gets its own byte vector, which is empty if decoding fails.
 */
#include "apps/desktop/native/pipdeck/korvo_pip_icon_data.h"

#include <openssl/evp.h>

#include <memory>
#include <string_view>

namespace korvo::pipdeck {
namespace {

// Each icon is one 16 x 16 SVG document, stored as its standard Base64 text.
constexpr std::string_view kCloseIcon =
    "PHN2ZyB3aWR0aD0iMTYiIGhlaWdodD0iMTYiIHZpZXdCb3g9IjAgMCAxNiAxNiIgZmlsbD0ibm9uZSIgeG1sbnM9"
    "Imh0dHA6Ly93d3cudzMub3JnLzIwMDAvc3ZnIiBwcmVzZXJ2ZUFzcGVjdFJhdGlvPSJub25lIiBvdmVyZmxvdz0i"
    "dmlzaWJsZSIgc3R5bGU9ImRpc3BsYXk6IGJsb2NrOyI+CjxnIGlkPSJrb3J2by1pY29ucy9saW5lL3N5c3RlbS9j"
    "bG9zZS1saW5lIj4KPHBhdGggaWQ9Ikljb24iIGQ9Ik04IDcuMDU3MzNMMTEuMyAzLjc1NzMzTDEyLjI0MjcgNC43"
    "TDguOTQyNjcgOEwxMi4yNDI3IDExLjNMMTEuMyAxMi4yNDI3TDggOC45NDI2N0w0LjcgMTIuMjQyN0wzLjc1NzMz"
    "IDExLjNMNy4wNTczMyA4TDMuNzU3MzMgNC43TDQuNyAzLjc1NzMzTDggNy4wNTczM1oiIGZpbGw9IiMxNDE0MTQi"
    "Lz4KPC9nPgo8L3N2Zz4K";
constexpr std::string_view kMoreIcon =
    "PHN2ZyB3aWR0aD0iMTYiIGhlaWdodD0iMTYiIHZpZXdCb3g9IjAgMCAxNiAxNiIgZmlsbD0ibm9uZSIgeG1sbnM9"
    "Imh0dHA6Ly93d3cudzMub3JnLzIwMDAvc3ZnIiBwcmVzZXJ2ZUFzcGVjdFJhdGlvPSJub25lIiBvdmVyZmxvdz0i"
    "dmlzaWJsZSIgc3R5bGU9ImRpc3BsYXk6IGJsb2NrOyI+CjxnIGlkPSJrb3J2by1pY29ucy9saW5lL3N5c3RlbS9t"
    "b3JlLWxpbmUiPgo8cGF0aCBpZD0iSWNvbiIgZD0iTTMgN0MyLjQ1IDcgMiA3LjQ1IDIgOEMyIDguNTUgMi40NSA5"
    "IDMgOUMzLjU1IDkgNCA4LjU1IDQgOEM0IDcuNDUgMy41NSA3IDMgN1pNMTMgN0MxMi40NSA3IDEyIDcuNDUgMTIg"
    "OEMxMiA4LjU1IDEyLjQ1IDkgMTMgOUMxMy41NSA5IDE0IDguNTUgMTQgOEMxNCA3LjQ1IDEzLjU1IDcgMTMgN1pN"
    "OCA3QzcuNDUgNyA3IDcuNDUgNyA4QzcgOC41NSA3LjQ1IDkgOCA5QzguNTUgOSA5IDguNTUgOSA4QzkgNy40NSA4"
    "LjU1IDcgOCA3WiIgZmlsbD0iIzE0MTQxNCIvPgo8L2c+Cjwvc3ZnPgo=";

using EncodeContext = std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)>;

std::vector<std::uint8_t> decodeBase64(std::string_view text) {
  // Every 4 Base64 characters decode to at most 3 bytes; the 3 extra bytes give slack to any
  // partial final group. For example, 8 characters get a 9-byte buffer.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  EncodeContext context(EVP_ENCODE_CTX_new(), &EVP_ENCODE_CTX_free);
  // An allocation failure yields an empty vector, the same as bad input.
  if (!context) return {};
  EVP_DecodeInit(context.get());
  int written = 0;
  int tail = 0;
  // DecodeUpdate reports an error as a negative value, and DecodeFinal reports success as 1;
  // either failure discards everything.
  if (EVP_DecodeUpdate(context.get(), bytes.data(), &written,
                       reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size())) < 0 ||
      EVP_DecodeFinal(context.get(), bytes.data() + written, &tail) != 1) {
    return {};
  }
  // The result is trimmed to the bytes actually produced, dropping the slack and any padding
  // characters.
  bytes.resize(static_cast<std::size_t>(written + tail));
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> KorvoPIPIconData(bool close) {
  // Nothing is cached; the text is decoded again each time.
  return decodeBase64(close ? kCloseIcon : kMoreIcon);
}

}  // namespace korvo::pipdeck
