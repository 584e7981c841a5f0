/*
 * Exercises the file side of the image code: writePngFile's write beside the target and rename
 * over it, and decodeImageFile's refusals by file kind and size. Each test works inside an
 * IsolatedUserDirs root, and a table pairs each file and byte cap with the expected error, where
 * nullopt means a decoded picture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/image/image_decoder.h"
#include "platform/image/png_codec.h"
#include "platform/image/testing/test_pictures.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedUserDirs;
using testing::errorOf;
using testing::patternImage;

TEST(ImageFileTest, WrittenPngReadsBackAndReplacesTheOldFileWhole) {
  IsolatedUserDirs dirs;
  const fs::path file = fs::path(dirs.root()) / "tile-1.png";
  ASSERT_TRUE(writePngFile(file, patternImage(8, 8)));
  const RgbaImage second = patternImage(3, 9);
  // A second picture of a different size shows the new file replaced the old one whole instead of
  // being mixed into it.
  ASSERT_TRUE(writePngFile(file, second));
  ImageResult result = decodeImageFile(file);
  ASSERT_TRUE(std::holds_alternative<RgbaImage>(result));
  EXPECT_EQ(std::get<RgbaImage>(result).pixels, second.pixels);
  // After a successful rename, no temporary file may be left beside the target.
  EXPECT_FALSE(fs::exists(fs::path(file) += ".partial"));
  // With no parent folder, the temporary file cannot be opened, so writing fails rather than
  // creating folders.
  EXPECT_FALSE(writePngFile(fs::path(dirs.root()) / "missing-folder" / "x.png", second));
}

TEST(ImageFileTest, OnlyRegularFilesWithinTheSizeLimitAreRead) {
  IsolatedUserDirs dirs;
  const fs::path root = dirs.root();
  ASSERT_TRUE(writePngFile(root / "picture.png", patternImage(4, 4)));
  const auto size = static_cast<std::size_t>(fs::file_size(root / "picture.png"));
  // The FIFO has no writer; an open that blocked would hang the test here.
  ASSERT_EQ(::mkfifo((root / "fifo.png").c_str(), 0600), 0);
  fs::create_directory(root / "folder.png");
  std::ofstream(root / "notes.png") << "plain words";

  struct Case {
    fs::path file;
    std::size_t max_file_bytes;
    std::optional<ImageError> error;
  };
  // A cap equal to the file's size accepts it and one byte less refuses it before any read;
  // notes.png is read and fails only at the signature check.
  const Case cases[] = {
      {root / "picture.png", size, std::nullopt},
      {root / "picture.png", size - 1, ImageError::kFileTooLarge},
      {root / "missing.png", size, ImageError::kUnreadableFile},
      {root / "fifo.png", size, ImageError::kUnreadableFile},  // refused, not waited on
      {root / "folder.png", size, ImageError::kUnreadableFile},
      {root / "notes.png", size, ImageError::kUnknownFormat},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(decodeImageFile(c.file, {.max_file_bytes = c.max_file_bytes})), c.error)
        << c.file;
  }
}

}  // namespace
}  // namespace korvo::platform
