// The argument vector a caller starts rtclog_uploader with: any texts, here the input cut at
// its NUL bytes, run through the whole program with every line it writes recorded. Whatever
// the pairing, no line may show a secret: an element that follows a secret option's name, nor
// what follows the name in an element that spells one with more after it. Each secret ends in
// a byte no other element holds, so a leak shows as that byte, and a short secret that a line
// shows by chance elsewhere raises no false alarm. Each run starts in a folder of library
// folders, plain and carrying a secret, each holding a framework the loader refuses in its own
// way, so that every line that shows a path is reached. A pair with no secret is logged as
// given, and a path with none is shown as given, by the rules written out again here.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/bundle.h"
#include "platform/bundle/testing/bundle_folder.h"
#include "rtclog-uploader/upload_log.h"
#include "rtclog-uploader/uploader.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSecretEnd = '\x01';
const std::string kFramework = "/" + std::string(korvo::rtclog_uploader::kFrameworkFileName);
const std::string kLoadError = "rtclog_uploader the framework loadAndReturnError, error: ";

void check(bool condition) {
  if (!condition) std::abort();
}

// Library folders in a private folder, named as the seeds spell -libp's value: "f" holds the
// framework as a file, "n" a framework without code, "r" code the loader refuses; "-akscrt=f"
// and the like are the same with a secret (its end byte included), and "-sectkn=$PLATFORM" one
// that the loader reports expanded. Removed at exit; a run that crashes leaves it behind.
class LibraryFolders {
 public:
  LibraryFolders() {
    std::string pattern = (fs::temp_directory_path() / "rtclog_command_line_fuzzer.XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr);
    root_ = pattern;
    const std::string secret_end(1, kSecretEnd);
    for (const std::string prefix : {"", "-akscrt=", "--SECTKN"}) {
      const std::string end = prefix.empty() ? "" : secret_end;
      korvo::platform::testing::writeFile(root_ / (prefix + "f" + end + kFramework), "code");
      korvo::platform::testing::writeFile(
          root_ / (prefix + "n" + end + kFramework) / "Resources" / "Info.plist",
          korvo::platform::testing::infoPlist(""));
      writeRefusedCode(prefix + "r" + end);
    }
    const auto* platform = reinterpret_cast<const char*>(::getauxval(AT_PLATFORM));
    check(platform != nullptr);
    writeRefusedCode("-sectkn=$PLATFORM" + secret_end);
    writeRefusedCode("-sectkn=" + std::string(platform) + secret_end);
    start_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    folders_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    check(start_ >= 0 && folders_ >= 0);
  }
  LibraryFolders(const LibraryFolders&) = delete;
  LibraryFolders& operator=(const LibraryFolders&) = delete;
  ~LibraryFolders() {
    ::close(start_);
    ::close(folders_);
    std::error_code error;
    fs::remove_all(root_, error);
  }

  // Relative paths name the library folders until leave(); checks that may abort wait for it,
  // so that libFuzzer writes its finding where it was asked to.
  void enter() const { check(::fchdir(folders_) == 0); }
  void leave() const { check(::fchdir(start_) == 0); }

 private:
  void writeRefusedCode(const std::string& library) {
    korvo::platform::testing::writeFile(root_ / (library + kFramework) / "ZeltRTCSdk",
                                        "not loadable code");
  }

  fs::path root_;
  int start_ = -1;
  int folders_ = -1;
};

std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> elements;
  if (input.empty()) return elements;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    elements.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return elements;
    start = end + 1;
  }
}

// The text after the dashes in lower case when it starts with a secret option's name
// (akscrt or sectkn), however a caller may spell it; nothing otherwise.
std::optional<std::string> secretSpelling(std::string_view element) {
  std::string name(element.substr(std::min(element.find_first_not_of('-'), element.size())));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  if (!name.starts_with("akscrt") && !name.starts_with("sectkn")) return std::nullopt;
  return name;
}

bool namesSecret(std::string_view element) { return secretSpelling(element).has_value(); }

bool carriesSecret(std::string_view element) {
  const std::optional<std::string> name = secretSpelling(element);
  return name && name->size() > std::string_view("akscrt").size();
}

// What a plain library folder's path lines say, from the loader's own words.
std::string loaderDescription(const std::string& path) {
  std::optional<korvo::platform::Bundle> framework = korvo::platform::Bundle::open(path);
  if (!framework) return {};
  std::optional<korvo::platform::BundleLoadError> failure = framework->load();
  return failure ? failure->description : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LibraryFolders library_folders;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::erase(input, kSecretEnd);
  std::vector<std::string> elements = splitAtNul(input);

  std::vector<bool> secret(elements.size());
  for (std::size_t j = 0; j < elements.size(); ++j) {
    secret[j] = (j > 0 && namesSecret(elements[j - 1])) || carriesSecret(elements[j]);
  }
  for (std::size_t j = 0; j < elements.size(); ++j) {
    if (secret[j]) elements[j] += kSecretEnd;
  }
  const std::vector<std::string_view> arguments(elements.begin(), elements.end());

  // The scan written out again: each pair's line, the library folder and the action.
  std::vector<std::string> scan_lines;
  std::vector<bool> plain_pairs;
  std::string_view libp;
  bool upload = false;
  for (std::size_t i = 0; i + 1 < arguments.size();) {
    const std::string_view element = arguments[i];
    if (element.size() <= 1 || element.front() != '-') {
      ++i;
      continue;
    }
    const std::string_view value = arguments[i + 1];
    scan_lines.push_back("SAT:Arg " + std::to_string(i) + ": " + std::string(element) + " - " +
                         std::string(value));
    plain_pairs.push_back(!secret[i] && !namesSecret(element) && !namesSecret(value));
    if (element == "-libp") libp = value;
    if (element == "-action" && (value == "init" || value == "uploadLog")) {
      upload = value == "uploadLog";
    }
    i += 2;
  }
  const std::string path = std::string(libp) + kFramework;
  const bool plain_library = !carriesSecret(libp);

  std::vector<std::string> lines;
  std::string description;
  library_folders.enter();
  const std::int32_t result = korvo::rtclog_uploader::runUploader(
      arguments, [&](std::string_view line) { lines.emplace_back(line); },
      [](std::chrono::seconds) {});
  if (upload && plain_library) description = loaderDescription(path);
  library_folders.leave();

  for (const std::string& line : lines) check(line.find(kSecretEnd) == std::string::npos);

  check(result == 0);
  check(lines.size() > scan_lines.size());
  check(lines.front() == "rtclog_uploader upload_log");
  for (std::size_t pair = 0; pair < scan_lines.size(); ++pair) {
    const std::string& line = lines[pair + 1];
    const std::string& expected = scan_lines[pair];
    check(plain_pairs[pair] ? line == expected
                            : line.starts_with(expected.substr(0, expected.find(": ") + 2)));
  }
  const std::vector<std::string> rest(lines.begin() + 1 + scan_lines.size(), lines.end());
  if (libp.empty()) {
    check(rest == std::vector<std::string>{"rtclog_uploader LibraryPath was empty!"});
    return 0;
  }
  check(rest.back() == "rtclog_uploader upload_log return:0");
  if (!upload) {
    check(rest.size() == 1);
    return 0;
  }
  // No stand-in here loads: the delay line, one line about the framework, the final line.
  check(rest.size() == 3);
  check(rest[0].starts_with("rtclog_uploader HandleActionUploadLog delay "));
  if (plain_library) {
    const std::string quoted = "\"" + path + "\"";
    check(rest[1] == "rtclog_uploader " + quoted + " sdk was not exist!" ||
          rest[1] == "rtclog_uploader the framework " + quoted + "  was load failed!" ||
          rest[1] == kLoadError + description);
  }
  return 0;
}
