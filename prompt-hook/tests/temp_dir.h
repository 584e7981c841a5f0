// A private temporary folder for one test, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvo::promptlink::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "promptlink-test-XXXXXX").string();
    // `mkdtemp` rewrites the XXXXXX in the pattern's own buffer and creates the folder with access
    // for its owner only.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The `error_code` overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  std::string write(const std::string& name, const std::string& content,
                    std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << content;
    // The mode is set after the content is written, so a mode without write permission still
    // yields a file with its content. The default is read and write for the owner.
    std::filesystem::permissions(file, mode);
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace korvo::promptlink::testing
