// The quick note's item layout, its token, and the JSON read back, against the
// pasteboard stand-in in a private runtime folder.
#include "apps/desktop/native/pastewell/quick_note_clipboard.h"

#include <rapidjson/document.h>

#include <climits>

#include <gtest/gtest.h>

#include "platform/pasteboard/file_url.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::pastewell {
namespace {

using platform::kPasteboardTypeFileURL;
using platform::kPasteboardTypeString;
using Representations = std::vector<std::pair<std::string, std::string>>;

TEST(QuickNoteItems, TextModeIsOneItemAndIgnoresPaths) {
  const auto items = quickNoteItems({"{\"id\":1}", "", {"/tmp/a.txt"}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].representations,
            (Representations{{std::string(kQuickNoteType), "{\"id\":1}"},
                             {std::string(kPasteboardTypeString), ""}}));
}

TEST(QuickNoteItems, FileModeIsOneItemPerPathWithThePayloadOnTheFirst) {
  const auto items = quickNoteItems({"p", std::nullopt, {"/tmp/a.txt", "/tmp/b c.txt"}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].representations,
            (Representations{{std::string(kPasteboardTypeFileURL), "file:///tmp/a.txt"},
                             {std::string(kQuickNoteType), "p"}}));
  EXPECT_EQ(items[1].representations,
            (Representations{{std::string(kPasteboardTypeFileURL), "file:///tmp/b%20c.txt"}}));
}

TEST(QuickNoteToken, IsThePlainDecimalCount) {
  EXPECT_EQ(changeCountToken(0), "0");
  EXPECT_EQ(changeCountToken(42), "42");
  EXPECT_EQ(changeCountToken(-3), "-3");
  EXPECT_EQ(changeCountToken(LLONG_MIN), "-9223372036854775808");
}

class QuickNoteClipboardTest : public ::testing::Test {
 protected:
  platform::testing::IsolatedUserDirs dirs_;
  platform::Pasteboard board_ = platform::Pasteboard::general();
};

TEST_F(QuickNoteClipboardTest, ReadsBackAnyTextAsJson) {
  const std::string payload = "quote\" backslash\\ slash/ \x01\x1F tab\t emoji \xF0\x9F\x98\x80";
  const std::string path = "/tmp/\xC3\xBC \"#?%.txt";
  const auto token = writeQuickNote(board_, {payload, std::nullopt, {path, "/"}});
  ASSERT_TRUE(std::holds_alternative<std::string>(token));
  EXPECT_EQ(std::get<std::string>(token), changeCountToken(board_.changeCount()));

  const auto read = readQuickNote(board_);
  ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(read));
  const auto& json = std::get<std::optional<std::string>>(read);
  ASSERT_TRUE(json);
  rapidjson::Document document;
  document.Parse(json->c_str(), json->size());
  ASSERT_FALSE(document.HasParseError()) << *json;
  EXPECT_EQ(document["payload"].GetString(), payload);
  ASSERT_EQ(document["filePaths"].Size(), 2u);
  EXPECT_EQ(document["filePaths"][0].GetString(), path);
  EXPECT_STREQ(document["filePaths"][1].GetString(), "/");
  EXPECT_EQ(json->find('\n'), std::string::npos);
}

TEST_F(QuickNoteClipboardTest, APathThatIsNotTextCannotBeRead) {
  platform::PasteboardItem item;
  item.set(kPasteboardTypeFileURL, "file:///tmp/%FF");
  item.set(kQuickNoteType, "payload");
  ASSERT_TRUE(board_.clearContents());
  ASSERT_TRUE(board_.writeItems({item}));
  const auto read = readQuickNote(board_);
  ASSERT_TRUE(std::holds_alternative<ClipboardError>(read));
  EXPECT_EQ(std::get<ClipboardError>(read), ClipboardError::kReadFailed);
}

}  // namespace
}  // namespace korvo::pastewell
