/*
 * Checks the arguments a script passes before the host acts on them. Each function returns either
 * the accepted value or a refusal: an empty string, false or nullopt. Each id goes through
 * hasLength, which refuses missing or empty text. The bitmap is copied out only after the
 * resource, all three ids and the picture pass.
 */
#include "apps/desktop/native/pipdeck/script_arguments.h"

#include "apps/desktop/native/pipdeck/card_picture.h"
#include "apps/desktop/native/pipdeck/korvo_browser_use_presentation_provider.h"
#include "apps/desktop/native/pipdeck/presentation_key.h"

namespace korvo::pipdeck {
namespace {

constexpr std::size_t kMaxHiddenTurnIDLength = 256;
constexpr std::size_t kMaxHideableSessionIDLength = 512;
constexpr std::size_t kMaxPresentationIDLength = 1024;
constexpr std::size_t kMaxSessionIDLength = 256;
constexpr std::size_t kMaxTurnIDLength = 256;

bool hasLength(const std::optional<std::string>& text, std::size_t most) {
  if (!text || text->empty()) return false;
  // The byte count is tried first, and the UTF-16 count only when that fails. So 300 bytes against
  // a limit of 256 passes only if it counts 256 or fewer UTF-16 units.
  return text->size() <= most || utf16Length(*text) <= most;
}

}  // namespace

std::string acceptedHiddenTurnID(const std::optional<std::string>& hiddenTurnId) {
  // Unlike hasLength, a present but empty id passes here and comes back empty, which is the same
  // as none.
  if (!hiddenTurnId || utf16Length(*hiddenTurnId) > kMaxHiddenTurnIDLength) return {};
  return *hiddenTurnId;
}

bool isHideableSessionID(const std::string& sessionID) {
  return hasLength(sessionID, kMaxHideableSessionIDLength);
}

bool isBrowserUseResource(const std::optional<std::string>& resourceId) {
  // A missing resource id never equals the provider's, so it is refused.
  return resourceId == KorvoBrowserUsePresentationProvider::kResourceID;
}

std::optional<BitmapPresentation> acceptBitmapPresentation(const BitmapPresentationArguments& arguments) {
  if (!isBrowserUseResource(arguments.resourceId) ||
      !hasLength(arguments.presentationId, kMaxPresentationIDLength) ||
      !hasLength(arguments.sessionId, kMaxSessionIDLength) || !hasLength(arguments.turnId, kMaxTurnIDLength) ||
      !arguments.bitmap || arguments.bitmap->empty() || arguments.bitmap->size() > kMaxCardPictureBytes ||
      !hasCardPictureSignature(*arguments.bitmap)) {
    return std::nullopt;
  }
  return BitmapPresentation{*arguments.presentationId, *arguments.sessionId, *arguments.turnId,
                            {arguments.bitmap->begin(), arguments.bitmap->end()}, arguments.revision};
}

}  // namespace korvo::pipdeck
