#include "rtclog-uploader/upload_log.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/bundle/bundle.h"
#include "platform/class_registry/class_registry.h"
#include "rtclog-uploader/secret_mask.h"

namespace korvo::rtclog_uploader {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// `text`, which shows the framework's path, with a secret the library folder carries masked:
// a caller may pass -libp with its value missing, so that -akscrt=<secret> becomes the folder.
std::string withoutLibrarySecret(std::string_view text, std::string_view libp) {
  return maskCarriedSecret(text, libp, "/" + std::string(kFrameworkFileName));
}

// Calls the upload entry of the loaded framework, or logs why it cannot.
std::int32_t callUploadLogPrivate(const UploaderOptions& options, const LogLine& log) {
  const platform::ClassRef engine = platform::lookUpClass(kClassName);
  auto getter = platform::methodForSelector<UploadLogPrivate()>(engine, kUploadLogPrivateSelector);
  if (!getter) {
    log("rtclog_uploader the framework getUploadLogPrivate failed!");
    return 0;
  }
  // A class without the selector still hands out an implementation, one that must not run.
  if (!engine->respondsToSelector(kUploadLogPrivateSelector)) {
    log("rtclog_uploader the framework did not methodForSelector for selector!");
    return 0;
  }
  const UploadLogPrivate uploadLogPrivate = getter();
  if (uploadLogPrivate == nullptr) {
    log("rtclog_uploader the framework getUploadLogPrivate failed!");
    return 0;
  }
  const std::int32_t result =
      uploadLogPrivate(options.apid.c_str(), options.akid.c_str(), options.akscrt.c_str(),
                       options.sectkn.c_str(), options.edpt.c_str(), options.bukt.c_str(),
                       options.logp.c_str());
  log("rtclog_uploader uploadLogPrivate return: " + std::to_string(result));
  return result;
}

}  // namespace

std::int32_t HandleActionUploadLog(const UploaderOptions& options, const LogLine& log,
                                   const Pause& pause) {
  const std::uint32_t delay = delaySeconds(options.delay);
  log("rtclog_uploader HandleActionUploadLog delay " + std::to_string(delay) + " sec. ");
  if (delay != 0) pause(std::chrono::seconds(delay));

  const std::string path = options.libp + "/" + std::string(kFrameworkFileName);
  const std::string shown_path = withoutLibrarySecret(quoted(path), options.libp);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    log("rtclog_uploader " + shown_path + " sdk was not exist!");
    return 0;
  }
  std::optional<platform::Bundle> framework = platform::Bundle::open(path);
  if (!framework) {
    log("rtclog_uploader the framework " + shown_path + "  was load failed!");
    return 0;
  }
  // The loader's description names the path it tried, maybe expanded.
  if (auto failure = framework->load(platform::CodeLifetime::kResident)) {
    log("rtclog_uploader the framework loadAndReturnError, error: " +
        withoutLibrarySecret(failure->description, options.libp));
    return 0;
  }
  log("rtclog_uploader the framework load success!");
  const std::int32_t result = callUploadLogPrivate(options, log);
  framework->unload();
  return result;
}

}  // namespace korvo::rtclog_uploader
