/*
 * Finds and opens bundle folders and loads their executables. open decides the layout by whether a
 * Contents folder exists, reads Info.plist from that layout's place, and builds a Bundle.
 * mainBundle and forAddress first map a code file to its bundle folder and then call open. load
 * and unload pair dlopen and dlclose with adding and removing the image in the shared
 * ClassRegistry, and a non-null handle_ means code is loaded.
 */
#include "platform/bundle/bundle.h"

#include <dlfcn.h>
#include <link.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/bundle/info_plist.h"
#include "platform/bundle/main_bundle_state.h"
#include "platform/class_registry/class_registry.h"

namespace korvo::platform {

namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

InfoPlist readInfoPlist(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return nullptr;
  const std::uintmax_t size = fs::file_size(file, error);
  // A size error or a file over kMaxInfoPlistBytes is treated as no Info.plist, before any buffer
  // is allocated.
  if (error || size > kMaxInfoPlistBytes) return nullptr;
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  // A file that shrank since file_size was read fails here and gives no info.
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return nullptr;
  return parseInfoPlist(text);
}

}  // namespace

Bundle::Bundle(fs::path path, bool contents_layout, InfoPlist info)
    : path_(std::move(path)), contents_layout_(contents_layout), info_(std::move(info)) {}

// handle_ is exchanged to null so only the new Bundle unloads the code; the moved-from one reads
// as not loaded.
Bundle::Bundle(Bundle&& other) noexcept
    : path_(std::move(other.path_)),
      contents_layout_(other.contents_layout_),
      info_(std::move(other.info_)),
      handle_(std::exchange(other.handle_, nullptr)) {}

Bundle& Bundle::operator=(Bundle&& other) noexcept {
  path_ = std::move(other.path_);
  contents_layout_ = other.contents_layout_;
  info_ = std::move(other.info_);
  handle_ = std::exchange(other.handle_, nullptr);
  return *this;
}

Bundle::~Bundle() = default;

std::optional<Bundle> Bundle::open(fs::path path) {
  if (!path.has_filename()) path = path.parent_path();  // "X.framework/" names X.framework
  if (!isFolder(path)) return std::nullopt;
  // A Contents folder alone picks the application layout, even when it holds no Info.plist.
  const bool contents_layout = isFolder(path / "Contents");
  fs::path info_file = contents_layout ? path / "Contents" / "Info.plist"
                                       : path / "Resources" / "Info.plist";
  InfoPlist info = readInfoPlist(info_file);
  // A framework whose Resources/Info.plist is absent or unreadable falls back to X/Info.plist; the
  // Contents layout has no fallback.
  if (!info && !contents_layout) info = readInfoPlist(path / "Info.plist");
  return Bundle(std::move(path), contents_layout, std::move(info));
}

// "/apps/X.app/Contents/MacOS/x" gives "/apps/X.app", while "/lib/Y.framework/Y" gives
// "/lib/Y.framework".
fs::path Bundle::bundlePathForCodeFile(const fs::path& file) {
  fs::path folder = file.parent_path();
  if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
    return folder.parent_path().parent_path();
  }
  return folder;
}

std::optional<Bundle> Bundle::mainBundle() {
  // A path set through main_bundle_state wins over the executable's own location.
  if (auto standIn = main_bundle_state::standInPath()) return open(std::move(*standIn));
  std::error_code error;
  // The link target, so a symbolic link to the executable leads to the bundle the executable lives
  // in.
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return open(bundlePathForCodeFile(executable));
}

std::optional<Bundle> Bundle::forAddress(const void* address) {
  Dl_info info{};
  link_map* object = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 ||
      object == nullptr || object->l_name == nullptr) {
    return std::nullopt;
  }
  // The loader names the main program "" and every other object by the path it was loaded by.
  if (object->l_name[0] == '\0') return mainBundle();
  std::error_code error;
  // Made absolute against the current folder, not resolved through links.
  fs::path file = fs::absolute(object->l_name, error);
  if (error) return std::nullopt;
  return open(bundlePathForCodeFile(file));
}

std::optional<std::string> Bundle::stringForInfoKey(std::string_view key) const {
  return infoPlistString(info_, key);
}

std::optional<fs::path> Bundle::executablePath() const {
  // "/plugins/Foo.bundle" without CFBundleExecutable gives "Foo", found at
  // Foo.bundle/Contents/MacOS/Foo in the Contents layout.
  std::string name = stringForInfoKey("CFBundleExecutable").value_or(path_.stem().string());
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return contents_layout_ ? path_ / "Contents" / "MacOS" / name : path_ / name;
}

fs::path Bundle::resourcesPath() const {
  return contents_layout_ ? path_ / "Contents" / "Resources" : path_ / "Resources";
}

std::optional<BundleLoadError> Bundle::load(CodeLifetime lifetime) {
  if (handle_ != nullptr) return std::nullopt;
  std::optional<fs::path> executable = executablePath();
  std::error_code error;
  if (!executable || !fs::is_regular_file(*executable, error)) {
    return BundleLoadError{"the bundle " + path_.string() + " has no executable to load"};
  }
  int flags = RTLD_NOW | RTLD_LOCAL;
  // RTLD_NODELETE keeps the code mapped after dlclose, so unload only drops the registry entry and
  // the handle.
  if (lifetime == CodeLifetime::kResident) flags |= RTLD_NODELETE;
  handle_ = dlopen(executable->c_str(), flags);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    return BundleLoadError{reason != nullptr ? reason : "the executable could not be loaded"};
  }
  // Registered only after dlopen succeeds, so a failed load leaves the registry untouched.
  ClassRegistry::shared().addImage(handle_);
  return std::nullopt;
}

void Bundle::unload() {
  if (handle_ == nullptr) return;
  // The registry forgets the image while its code, which holds the class records it names, is
  // still mapped; dlclose comes last.
  ClassRegistry::shared().removeImage(handle_);
  dlclose(std::exchange(handle_, nullptr));
}

}  // namespace korvo::platform
