// The limits the script functions check before any work: id lengths in UTF-16
// code units, the bitmap's size and signature, the resource id.
#include <gtest/gtest.h>

#include "apps/desktop/native/pipdeck/script_arguments.h"

namespace korvo::pipdeck {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 16 << 20 is 16,777,216 bytes, the largest bitmap the checks accept; the cases try exactly this
// and one byte more.
constexpr std::size_t k16MiB = std::size_t{16} << 20;
// The eight-byte head the checks take as PNG; with revision 3 it completes the accepted baseline,
// and its first seven bytes alone are refused.
const Bytes kPngHead = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Builds ids whose UTF-16 length differs from their byte length, so the cases show the limits
// counting units rather than bytes or characters.
std::string repeat(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // two UTF-16 units

TEST(ScriptArguments, BitmapPushesWithinTheirLimits) {
  // Seven bytes of a JPEG head are refused and eight accepted, so a signature counts only once at
  // least eight bytes are given.
  const Bytes jpeg7 = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J'};
  Bytes jpeg8 = jpeg7;
  jpeg8.push_back('F');
  Bytes full(k16MiB, 0);
  std::copy(kPngHead.begin(), kPngHead.end(), full.begin());
  Bytes over = full;
  over.push_back(0);
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};

  // Each case copies this accepted baseline and changes one field, so any refusal is due to that
  // field alone.
  const BitmapPresentationArguments valid{"korvo-browser-use-presentation-provider", "p", "S", "t", kPngHead, 3};
  const struct {
    const char* name;
    std::function<void(BitmapPresentationArguments&)> change;
    bool accepted;
  } cases[] = {
      {"as given", [](auto&) {}, true},
      {"another resource", [](auto& a) { a.resourceId = "korvo-computer-use-presentation-provider"; }, false},
      {"no resource", [](auto& a) { a.resourceId.reset(); }, false},
      {"presentation id of 1024", [](auto& a) { a.presentationId = std::string(1024, 'p'); }, true},
      {"presentation id of 1025", [](auto& a) { a.presentationId = std::string(1025, 'p'); }, false},
      {"presentation id of 512 astral characters", [](auto& a) { a.presentationId = repeat(kEmoji, 512); }, true},
      {"one unit more", [](auto& a) { a.presentationId = repeat(kEmoji, 512) + "p"; }, false},
      {"empty presentation id", [](auto& a) { a.presentationId = ""; }, false},
      {"session id of 256", [](auto& a) { a.sessionId = std::string(256, 's'); }, true},
      {"session id of 257", [](auto& a) { a.sessionId = repeat(kEmoji, 128) + "s"; }, false},
      {"no session id", [](auto& a) { a.sessionId.reset(); }, false},
      {"turn id of 256", [](auto& a) { a.turnId = repeat("\xC3\xA9", 256); }, true},
      {"turn id of 257", [](auto& a) { a.turnId = std::string(257, 't'); }, false},
      {"empty turn id", [](auto& a) { a.turnId = ""; }, false},
      {"no bitmap", [](auto& a) { a.bitmap.reset(); }, false},
      {"empty bitmap", [](auto& a) { a.bitmap = std::span<const std::uint8_t>(); }, false},
      {"JPEG head of 7 bytes", [&](auto& a) { a.bitmap = jpeg7; }, false},
      {"JPEG head of 8 bytes", [&](auto& a) { a.bitmap = jpeg8; }, true},
      {"PNG head of 7 bytes", [](auto& a) { a.bitmap = std::span(kPngHead).first(7); }, false},
      {"neither PNG nor JPEG", [&](auto& a) { a.bitmap = gif; }, false},
      {"16 MiB", [&](auto& a) { a.bitmap = full; }, true},
      {"16 MiB and one byte", [&](auto& a) { a.bitmap = over; }, false},
  };
  for (const auto& c : cases) {
    BitmapPresentationArguments arguments = valid;
    c.change(arguments);
    const auto accepted = acceptBitmapPresentation(arguments);
    EXPECT_EQ(accepted.has_value(), c.accepted) << c.name;
    if (!accepted) continue;
    // An accepted call hands back the presentation id, a copy of the bitmap bytes and the revision
    // as given.
    EXPECT_EQ(accepted->presentationID, *arguments.presentationId) << c.name;
    EXPECT_EQ(accepted->bitmap, Bytes(arguments.bitmap->begin(), arguments.bitmap->end())) << c.name;
    EXPECT_EQ(accepted->revision, 3u) << c.name;
  }
}

TEST(ScriptArguments, HiddenTurnsAndHideableSessionsByLength) {
  EXPECT_EQ(acceptedHiddenTurnID(std::nullopt), "");
  EXPECT_EQ(acceptedHiddenTurnID(std::string(256, 't')), std::string(256, 't'));
  // 128 four-byte characters are 512 bytes but 256 UTF-16 units, which still fits the turn id
  // limit; one more unit does not.
  EXPECT_EQ(acceptedHiddenTurnID(repeat(kEmoji, 128)), repeat(kEmoji, 128));
  // Too long counts as none, which clears a hidden turn.
  EXPECT_EQ(acceptedHiddenTurnID(std::string(257, 't')), "");
  EXPECT_EQ(acceptedHiddenTurnID(repeat(kEmoji, 128) + "t"), "");

  EXPECT_FALSE(isHideableSessionID(""));
  EXPECT_TRUE(isHideableSessionID("s"));
  EXPECT_TRUE(isHideableSessionID(std::string(512, 's')));
  EXPECT_FALSE(isHideableSessionID(std::string(513, 's')));
  // 256 emoji make 512 units, so one more character gives 513 and is refused, although the id has
  // only 257 characters.
  EXPECT_FALSE(isHideableSessionID(repeat(kEmoji, 256) + "s"));

  EXPECT_TRUE(isBrowserUseResource("korvo-browser-use-presentation-provider"));
  // The resource id must match exactly; a trailing space alone refuses it, and no id counts as no
  // match.
  EXPECT_FALSE(isBrowserUseResource("korvo-browser-use-presentation-provider "));
  EXPECT_FALSE(isBrowserUseResource(std::nullopt));
}

}  // namespace
}  // namespace korvo::pipdeck
