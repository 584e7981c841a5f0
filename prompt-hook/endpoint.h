// Finding the host app's endpoint: the plugin root, the private context
// directory, the descriptor named after each ancestor process, and its
// validation. Runs on the hook's worker thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/unique_fd.h"
#include "prompt-hook/json_reader.h"
#include "prompt-hook/outcome.h"

namespace korvo::promptlink {

inline constexpr size_t MAX_DESCRIPTOR_BYTES = 2048;
inline constexpr size_t MAX_ANCESTORS = 8;

// The path without its last component, compared lexically: "a" has the empty
// path as parent; "/" and "" have none.
std::optional<std::string> lexical_parent(std::string_view path);

// Two levels above the executable, canonicalized and checked to be UTF-8.
Result<std::string> plugin_root(std::string_view executable_path);

std::string context_dir(uid_t uid);

// Opens `path` (relative to `directory`, or absolute with AT_FDCWD) without
// following a final symbolic link, then checks the handle: owner `uid`, no
// group or other permission bits, a directory or a regular file of at most
// MAX_DESCRIPTOR_BYTES as asked. A failed check is "unsafe_endpoint".
Result<UniqueFd> open_private(int directory, const std::string& path, bool expect_directory,
                              uid_t uid);

// KORVO_PRODUCT_ID when present, UTF-8 and not empty.
std::optional<std::string> product_filter(const char* environment_value);

// Nearest first, at most MAX_ANCESTORS, no repeats, none below 2. `parent_of`
// answers a process's parent, or nothing when the lookup fails.
using ParentLookup = std::function<std::optional<pid_t>(pid_t)>;
std::vector<pid_t> ancestor_pids(pid_t parent, const ParentLookup& parent_of);

std::string descriptor_name(std::string_view plugin_root, pid_t pid);

Result<JsonDocument> read_descriptor(int directory, const std::string& name, uid_t uid);

// A descriptor's text as one JSON document; longer than MAX_DESCRIPTOR_BYTES
// is "descriptor_too_large".
Result<JsonDocument> parse_descriptor(std::string_view text);

std::string expected_socket_path(std::string_view context_directory, std::string_view token);

struct Endpoint {
  std::string token;
  std::string product_id;
  uint64_t host_pid;
  std::string socket_path;
};

using Validation = std::variant<Endpoint, NoContext, Failure>;

Validation validate_descriptor(const JsonValue& descriptor, pid_t ancestor,
                               std::string_view context_directory,
                               const std::optional<std::string>& filter);

// The first ancestor whose descriptor can be read decides, valid or not.
Validation find_endpoint(int directory, std::string_view context_directory,
                         std::string_view plugin_root, const std::vector<pid_t>& ancestors,
                         const std::optional<std::string>& filter, uid_t uid);

}  // namespace korvo::promptlink
