// The pasteboard file keeps any bytes, and anything but one whole encoded
// pasteboard reads as damaged.
#include "platform/pasteboard/pasteboard_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvo::platform {
namespace {

PasteboardContents sample() {
  PasteboardContents contents;
  contents.changeCount = -7;
  contents.items.emplace_back().set("text/plain", std::string("line\nbreak\0nul \xFF", 16));
  contents.items.back().set("", "");
  contents.items.emplace_back();
  contents.items.emplace_back().set("com.example.type 1\n", std::string(70000, 'x'));
  return contents;
}

TEST(PasteboardCodec, RoundTripsAnyBytes) {
  EXPECT_EQ(decodePasteboard(encodePasteboard(sample())), sample());
  EXPECT_EQ(decodePasteboard(encodePasteboard({})), PasteboardContents{});
}

TEST(PasteboardCodec, RefusesWhatIsNotOneWholePasteboard) {
  const std::string whole = encodePasteboard(sample());
  for (const std::string& text : std::vector<std::string>{
           std::string(),
           whole.substr(0, whole.size() - 1),
           whole + "x",
           "korvo-pasteboard 2 0 0\n",
           "korvo-pasteboard 1 0 1\n",
           "korvo-pasteboard 1 0 1\n1\n9 0\nshort\n",
           "korvo-pasteboard 1 x 0\n",
           "korvo-pasteboard 1 0 -1\n",
       }) {
    EXPECT_EQ(decodePasteboard(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace korvo::platform
