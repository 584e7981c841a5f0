/*
 * Locates the host app's socket by walking from the hook executable up to its plugin root. For
 * each ancestor process it then opens a descriptor named by a hash of that root and pid, inside
 * the per-user context directory. Opens refuse a final symbolic link and check owner, permissions,
 * type and size on the handle itself. The first descriptor that opens and parses is validated
 * against the ancestor, its own token's socket path and an optional product filter, giving an
 * Endpoint, NoContext or a Failure.
 */
#include "prompt-hook/endpoint.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "prompt-hook/deadline_io.h"
#include "prompt-hook/hex.h"
#include "prompt-hook/proofs.h"
#include "prompt-hook/utf8.h"

namespace korvo::promptlink {
namespace {

constexpr size_t kSocketNameBytes = 20;
// Hex digits kept from the SHA-256 of root and pid: 96 of its 256 bits.
constexpr size_t kDescriptorNameHexChars = 24;
constexpr size_t kTokenBytes = 64;

// Components as a lexical walk sees them: repeated and trailing separators and
// inner "." components vanish; a leading "." of a relative path stays.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The <= visits the text after the last '/'. For example, "a//b/./c/" gives a, b, c: the empty
  // pieces from "//" and the trailing '/' and the inner "." are dropped, while ".." is kept.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && !(part == "." && (start != 0))) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// False only for UTF-8 continuation bytes (10xxxxxx).
bool starts_character(unsigned char byte) { return (byte & 0xC0) != 0x80; }

}  // namespace

std::optional<std::string> lexical_parent(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts = components(path);
  if (parts.empty()) return std::nullopt;  // "" or "/"
  // Dropping the last component: "/usr/lib/x" gives "/usr/lib", "/x" gives "/" and "x" gives the
  // empty string.
  parts.pop_back();
  std::string parent = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) parent.push_back('/');
    parent += parts[i];
  }
  return parent;
}

Result<std::string> plugin_root(std::string_view executable_path) {
  std::optional<std::string> bin = lexical_parent(executable_path);
  // For example, /p/bin/hook gives /p/bin, then /p; "/hook" gets no root because "/" has no
  // parent.
  std::optional<std::string> root = bin ? lexical_parent(*bin) : std::nullopt;
  if (!root) return Failure{"invalid_plugin_root"};
  char resolved[PATH_MAX];
  // realpath resolves symbolic links and "..", which the lexical steps kept as plain components.
  if (!realpath(root->c_str(), resolved)) return system_failure("canonicalize", errno);
  return path_to_utf8(resolved);
}

std::string context_dir(uid_t uid) { return "/tmp/qx-context-" + std::to_string(uid); }

Result<UniqueFd> open_private(int directory, const std::string& path, bool expect_directory,
                              uid_t uid) {
  UniqueFd fd(openat(directory, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return system_failure("open", errno);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return system_failure("fstat", errno);
  // 077 covers every group and other bit, so modes 0700 and 0600 pass and 0644 does not.
  const bool private_bits = (info.st_mode & 077) == 0;
  const bool owned = info.st_uid == uid;
  const bool right_type =
      expect_directory
          ? S_ISDIR(info.st_mode)
          : S_ISREG(info.st_mode) && info.st_size <= static_cast<off_t>(MAX_DESCRIPTOR_BYTES);
  if (!private_bits || !owned || !right_type) return Failure{"unsafe_endpoint"};
  return fd;
}

std::optional<std::string> product_filter(const char* environment_value) {
  if (!environment_value || !*environment_value || !is_valid_utf8(environment_value)) {
    return std::nullopt;
  }
  return std::string(environment_value);
}

std::vector<pid_t> ancestor_pids(pid_t parent, const ParentLookup& parent_of) {
  std::vector<pid_t> ancestors;
  // Pids 0 and 1 end the walk; a parent below 2 gives an empty list.
  if (parent < 2) return ancestors;
  ancestors.push_back(parent);
  while (ancestors.size() < MAX_ANCESTORS) {
    std::optional<pid_t> next = parent_of(ancestors.back());
    if (!next || *next < 2) break;
    // A pid already listed ends the walk, keeping the list free of repeats if lookups cycle.
    if (std::find(ancestors.begin(), ancestors.end(), *next) != ancestors.end()) break;
    ancestors.push_back(*next);
  }
  return ancestors;
}

std::string descriptor_name(std::string_view plugin_root_text, pid_t pid) {
  std::string input(plugin_root_text);
  // The NUL between root and decimal pid keeps root "/a1" with pid 2 apart from root "/a" with pid
  // 12.
  input.push_back('\0');
  input += std::to_string(pid);
  return hex_encode(sha256(input)).substr(0, kDescriptorNameHexChars) + ".json";
}

Result<JsonDocument> read_descriptor(int directory, const std::string& name, uid_t uid) {
  Result<UniqueFd> opened = open_private(directory, name, /*expect_directory=*/false, uid);
  if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
  const UniqueFd fd = std::move(std::get<UniqueFd>(opened));

  // The size was checked on the handle, but the file may grow while we read.
  Result<std::string> text = read_to_end(fd.get(), MAX_DESCRIPTOR_BYTES + 1);
  if (auto* failure = std::get_if<Failure>(&text)) return *failure;
  return parse_descriptor(std::get<std::string>(text));
}

Result<JsonDocument> parse_descriptor(std::string_view text) {
  if (text.size() > MAX_DESCRIPTOR_BYTES) return Failure{"descriptor_too_large"};
  JsonDocument document;
  Failure failure;
  if (!parse_json(text, document, failure)) return failure;
  return document;
}

std::string expected_socket_path(std::string_view context_directory, std::string_view token) {
  std::string_view prefix;
  // The prefix is used only when it ends on a character boundary: a token of exactly 20 bytes, or
  // one whose 21st byte starts a character. Otherwise the name is just ".sock". A 64-character hex
  // token always takes its first 20 characters.
  if (token.size() == kSocketNameBytes ||
      (token.size() > kSocketNameBytes &&
       starts_character(static_cast<unsigned char>(token[kSocketNameBytes])))) {
    prefix = token.substr(0, kSocketNameBytes);
  }
  std::string path(context_directory);
  path += '/';
  path += prefix;
  path += ".sock";
  return path;
}

Validation validate_descriptor(const JsonValue& descriptor, pid_t ancestor,
                               std::string_view context_directory,
                               const std::optional<std::string>& filter) {
  // A missing token becomes empty, which the length check below turns into NoContext.
  const std::string_view token = string_member(descriptor, "token").value_or("");
  const std::optional<std::string_view> product_id = string_member(descriptor, "productId");
  // A missing productId is a Failure, while every later mismatch is NoContext.
  if (!product_id) return Failure{"invalid_product"};
  std::string socket_path = expected_socket_path(context_directory, token);

  const std::optional<int64_t> version = int64_member(descriptor, "version");
  // A missing version is an empty optional, compares unequal and so is NoContext too.
  if (version != static_cast<int64_t>(PROTOCOL_VERSION)) return NoContext{};
  const std::optional<uint64_t> host_pid = non_negative_member(descriptor, "hostPid");
  if (!host_pid) return NoContext{};
  if (token.size() != kTokenBytes) return NoContext{};
  if (*host_pid != static_cast<uint64_t>(ancestor)) return NoContext{};
  if (!is_lower_hex(token)) return NoContext{};
  // The descriptor must name exactly the path derived from its own token, so a valid one always
  // points at a hex-named socket directly inside the context directory.
  if (string_member(descriptor, "socketPath") != std::string_view(socket_path)) return NoContext{};
  if (filter && *product_id != *filter) return NoContext{};

  return Endpoint{std::string(token), std::string(*product_id), *host_pid, std::move(socket_path)};
}

Validation find_endpoint(int directory, std::string_view context_directory,
                         std::string_view plugin_root_text, const std::vector<pid_t>& ancestors,
                         const std::optional<std::string>& filter, uid_t uid) {
  for (pid_t ancestor : ancestors) {
    Result<JsonDocument> descriptor =
        read_descriptor(directory, descriptor_name(plugin_root_text, ancestor), uid);
    // Read failures of any kind (absent, unsafe, oversized, unparsable) fall through to the next,
    // farther ancestor.
    if (auto* document = std::get_if<JsonDocument>(&descriptor)) {
      return validate_descriptor(*document, ancestor, context_directory, filter);
    }
  }
  return NoContext{};
}

}  // namespace korvo::promptlink
