// A bundle folder laid out as on the platform: an application or plug-in (X/Contents/Info.plist,
// X/Contents/MacOS/<executable>, X/Contents/Resources/) or a framework (X/<executable>,
// X/Resources/Info.plist). Used by hosts that load plug-ins, by code that finds its own files,
// and by the log uploader; one Bundle is used by one thread at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle/info_plist.h"

namespace korvo::platform {

enum class CodeLifetime {
  kUnloadable,  // unload() unmaps the code
  kResident,    // the code stays mapped after unload(), for callbacks that may still run
};

struct BundleLoadError {
  std::string description;
};

class Bundle {
 public:
  // Nothing when `path` is not a folder. Info.plist may be XML or binary; a missing or
  // malformed one, as on the platform, only leaves the bundle without info.
  static std::optional<Bundle> open(std::filesystem::path path);

  // The bundle of the running executable: X for X/Contents/MacOS/exe, else its folder.
  static std::optional<Bundle> mainBundle();

  // The bundle holding the code at `address`, found from the path the code was loaded by
  // (not resolved, so a plug-in reached through a symbolic link keeps its bundle).
  static std::optional<Bundle> forAddress(const void* address);

  // X for X/Contents/MacOS/file, else the file's folder.
  static std::filesystem::path bundlePathForCodeFile(const std::filesystem::path& file);

  Bundle(Bundle&&) noexcept;
  Bundle& operator=(Bundle&&) noexcept;
  ~Bundle();  // leaves loaded code loaded, as the platform does

  const std::filesystem::path& bundlePath() const { return path_; }

  // The Info.plist value under `key` when it is a string.
  std::optional<std::string> stringForInfoKey(std::string_view key) const;

  // Named by CFBundleExecutable, else by the bundle folder's name without its extension;
  // nothing when that name could leave the folder ('/', ".", "..", empty).
  std::optional<std::filesystem::path> executablePath() const;
  std::filesystem::path resourcesPath() const;

  // Loads the executable (immediate binding, symbols kept local) and makes the class records
  // it exports visible by name. Loading a loaded bundle does nothing.
  std::optional<BundleLoadError> load(CodeLifetime lifetime = CodeLifetime::kUnloadable);
  bool isLoaded() const { return handle_ != nullptr; }
  void unload();

 private:
  Bundle(std::filesystem::path path, bool contents_layout, InfoPlist info);

  std::filesystem::path path_;
  bool contents_layout_ = false;  // X/Contents/... rather than a framework's flat layout
  InfoPlist info_;
  void* handle_ = nullptr;
};

}  // namespace korvo::platform
