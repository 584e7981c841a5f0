// The arguments of the script functions once read from script, and the
// limits they must meet before any work is done. Lengths count UTF-16 code
// units of the text as read (cut at its first NUL). Pure; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"

namespace korvo::pipdeck {

// configureHost: each label replaces the host's when present and not empty.
struct HostLabels {
  std::optional<std::string> closeTurnLabel;
  std::optional<std::string> moreLabel;
  std::optional<std::string> hideLabel;
  std::optional<std::string> hideCurrentSessionLabel;
  std::optional<std::string> hideAllSessionsLabel;
};

// The bytes of an Electron window's native handle that name its content view.
inline constexpr std::size_t kOwnerNativeHandleBytes = 8;

// updatePresentationLayout, once its object had a session id, a viewport and
// an owner handle of at least 8 bytes.
struct PresentationLayoutUpdate {
  std::string sessionID;
  std::array<std::uint8_t, kOwnerNativeHandleBytes> ownerNativeHandle{};
  platform::Rect viewport;  // CSS pixels, origin top left of the window's content
  double zoomFactor = 0;
  bool visible = false;
  bool reducedMotion = false;
  std::string hiddenTurnID;  // empty: none
};

// A hidden turn id over 256 characters counts as none.
std::string acceptedHiddenTurnID(const std::optional<std::string>& hiddenTurnId);

// setSessionHidden takes session ids of 1 to 512 characters.
bool isHideableSessionID(const std::string& sessionID);

// The resource id the bitmap functions answer to: the browser-use provider's.
bool isBrowserUseResource(const std::optional<std::string>& resourceId);

// upsertBitmapPresentation's object as read: nothing for a member missing or
// of another type; the revision 0 when it could not be read as a number.
struct BitmapPresentationArguments {
  std::optional<std::string> resourceId;
  std::optional<std::string> presentationId;
  std::optional<std::string> sessionId;
  std::optional<std::string> turnId;
  std::optional<std::span<const std::uint8_t>> bitmap;
  std::uint32_t revision = 0;
};

// An accepted push, its picture copied out of the script's buffer.
struct BitmapPresentation {
  std::string presentationID;
  std::string sessionID;
  std::string turnID;
  std::vector<std::uint8_t> bitmap;
  std::uint32_t revision = 0;
};

// Nothing unless the resource is the browser-use provider's, the ids have 1
// to 1024, 256 and 256 characters, and the bitmap holds 8 bytes to 16 MiB
// opening with a PNG or JPEG signature.
std::optional<BitmapPresentation> acceptBitmapPresentation(const BitmapPresentationArguments& arguments);

}  // namespace korvo::pipdeck
