/*
 * Looks a bare tool name up in a colon-separated PATH value, trying each absolute folder in order
 * and returning the first candidate that stat shows as a regular file and access lets this process
 * execute.
 */
#include "identity-probe/path_search.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvo::hostsense {

std::optional<std::string> find_in_path(std::string_view name, std::string_view path_value) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    const std::size_t end = path_value.find(':');
    const std::string_view folder = path_value.substr(0, end);
    // For example, "/bin::lib:/usr/bin" tries /bin, skips the empty entry and the relative "lib",
    // then tries /usr/bin.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate(folder);
      if (candidate.back() != '/') candidate.push_back('/');
      candidate.append(name);
      struct stat status;
      if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == std::string_view::npos) return std::nullopt;
    path_value.remove_prefix(end + 1);
  }
}

}  // namespace korvo::hostsense
