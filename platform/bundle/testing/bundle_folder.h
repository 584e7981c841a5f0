// Test-only: writes bundle folders of either layout with the Info.plist a test asks for, and
// frameworks around code a test built. Used by the tests of bundles and of what loads them.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace korvo::platform::testing {

inline void writeFile(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// An XML property list whose root dictionary holds `entries` (already XML).
inline std::string infoPlist(std::string_view entries) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<plist version=\"1.0\"><dict>\n") +
         std::string(entries) + "\n</dict></plist>\n";
}

// X/Contents/Info.plist with `entries`, plus the MacOS and Resources folders.
inline std::filesystem::path makeContentsBundle(const std::filesystem::path& bundle,
                                                std::string_view entries) {
  writeFile(bundle / "Contents" / "Info.plist", infoPlist(entries));
  std::filesystem::create_directories(bundle / "Contents" / "MacOS");
  std::filesystem::create_directories(bundle / "Contents" / "Resources");
  return bundle;
}

// A framework X.framework whose executable X is a copy of `code`, named by its
// Resources/Info.plist as a vendor's framework names it.
inline std::filesystem::path makeFrameworkBundle(const std::filesystem::path& bundle,
                                                 const std::filesystem::path& code) {
  const std::string executable = bundle.stem().string();
  writeFile(bundle / "Resources" / "Info.plist",
            infoPlist("<key>CFBundleExecutable</key><string>" + executable + "</string>"));
  std::filesystem::copy_file(code, bundle / executable);
  return bundle;
}

}  // namespace korvo::platform::testing
