// A process's entry in the running-applications registry: made when an
// application starts (or a test plays one), removed when it goes. An entry
// of a process that died without removing it is ignored, and cleared, by the
// next reader. Made and destroyed on any one thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

class ApplicationRegistration {
 public:
  // Registers the calling process under `bundleIdentifier` (replacing an
  // earlier registration of it). EINVAL for an identifier that is no bundle
  // identifier.
  static FsResult<ApplicationRegistration> registerCurrentProcess(std::string_view bundleIdentifier);

  ApplicationRegistration(ApplicationRegistration&& other) noexcept;
  ApplicationRegistration& operator=(ApplicationRegistration&&) = delete;
  ~ApplicationRegistration();

 private:
  explicit ApplicationRegistration(std::string path) : path_(std::move(path)) {}

  std::string path_;  // empty once moved from
};

}  // namespace korvo::platform
