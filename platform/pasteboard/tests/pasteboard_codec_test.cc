// The pasteboard's files keep any bytes, and anything but one whole encoded
// file reads as damaged.
#include "platform/pasteboard/pasteboard_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvo::platform {
namespace {

// The length 16 keeps the bytes after the NUL. The sample covers a newline, NUL and 0xFF in data,
// an empty type with empty data, an item with no representations, and a 70000-byte value under a
// type holding a space and a newline.
PasteboardContents sample() {
  PasteboardContents contents{.changeCount = 12, .items = {}};
  std::vector<PasteboardItem>& items = contents.items;
  items.emplace_back().set("text/plain", std::string("line\nbreak\0nul \xFF", 16));
  items.back().set("", "");
  items.emplace_back();
  items.emplace_back().set("com.example.type 1\n", std::string(70000, 'x'));
  return contents;
}

// Equality compares every item and representation in order, so the round trip must keep the empty
// item and the order of types. Zero and negative counts survive in both formats.
TEST(PasteboardCodec, RoundTripsAnyBytes) {
  EXPECT_EQ(decodePasteboardItems(encodePasteboardItems(sample())), sample());
  for (const std::int64_t count : {std::int64_t{0}, std::int64_t{-7}}) {
    const PasteboardContents empty{.changeCount = count, .items = {}};
    EXPECT_EQ(decodePasteboardItems(encodePasteboardItems(empty)), empty);
  }
  for (const std::int64_t count : {std::int64_t{0}, std::int64_t{42}, std::int64_t{-7}}) {
    EXPECT_EQ(decodeChangeCount(encodeChangeCount(count)), count);
  }
}

// Truncated or extended text, malformed headers, lengths that are negative or promise more than
// follows, and numbers with leading zeros or minus zero all fail, so each accepted file has one
// spelling.
TEST(PasteboardCodec, RefusesWhatIsNotOneWholeFile) {
  const std::string whole = encodePasteboardItems(sample());
  for (const std::string& text : std::vector<std::string>{
           std::string(),
           whole.substr(0, whole.size() - 1),
           whole + "x",
           "korvo-pasteboard 1 0 0\n",
           "korvo-pasteboard 2 0\n",
           "korvo-pasteboard 3 0\n",
           "korvo-pasteboard 3 4 1\n",
           "korvo-pasteboard 3 4 1\n1\n9 0\nshort\n",
           "korvo-pasteboard 3 4 x\n",
           "korvo-pasteboard 3 x 0\n",
           "korvo-pasteboard 3 4 -1\n",
           // Numbers as encode never writes them.
           "korvo-pasteboard 3 4 01\n0\n",
           "korvo-pasteboard 3 04 0\n",
           "korvo-pasteboard 3 -0 0\n",
           "korvo-pasteboard 3 4 1\n00\n",
           "korvo-pasteboard 3 4 1\n1\n04 0\ntext\n",
       }) {
    EXPECT_EQ(decodePasteboardItems(text), std::nullopt) << text;
  }
  // A count must be one canonical decimal followed by exactly one newline. A missing or extra
  // newline, a trailing space, a leading zero, minus zero or a value past the 64-bit range reads
  // as nothing.
  for (const std::string_view text : {"", "7", "7\n\n", "x\n", "7 \n", "99999999999999999999\n", "07\n", "-0\n"}) {
    EXPECT_EQ(decodeChangeCount(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace korvo::platform
