// rtclog_uploader as its caller runs it: command lines against stand-in frameworks laid out
// in a private folder, checked by the exact lines on standard error, the exit status and the
// texts the framework's entry received (on standard output).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/child_process.h"
#include "platform/bundle/testing/bundle_folder.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::rtclog_uploader {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Strings = std::vector<std::string>;

// One run of the program: its exit status, standard error split into lines, and the bytes the
// framework's entry wrote to standard output.
struct RunResult {
  int status = -1;
  Lines lines;           // standard error, line by line
  std::string received;  // what the framework's entry wrote
};

std::string readWhole(const fs::path& file) {
  // Binary mode keeps the NULs the entry writes; a file that cannot be opened reads as empty.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Lines splitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  // getline drops each newline: a last line without one still counts, and a closing newline adds
  // no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The seven texts as the working framework writes them.
std::string received(const Strings& texts) {
  std::string joined;
  // Every text ends in a NUL, so an empty text still takes a byte and the seven positions stay
  // apart.
  for (const std::string& text : texts) joined += text + '\0';
  return joined;
}

// Each test gets its own user folders; every library folder is a new numbered folder under their
// root, so no two cases share one.
class UploaderProcessTest : public ::testing::Test {
 protected:
  // A library folder holding ZeltRTCSdk.framework built around `code`.
  std::string libraryWith(const char* code) {
    const fs::path folder = freshFolder();
    // The framework is laid out in the new folder around the code built for one variant.
    platform::testing::makeFrameworkBundle(folder / "ZeltRTCSdk.framework", code);
    return folder.string();
  }

  std::string freshFolder() {
    const fs::path folder = root_ / ("lib" + std::to_string(folders_++));
    fs::create_directories(folder);
    return folder.string();
  }

  // `upload_result` is what the working framework's entry answers; 0 when not given.
  RunResult run(const Strings& arguments, const char* upload_result = "0") {
    ::setenv("TEST_FRAMEWORK_RESULT", upload_result, 1);
    // Both files are read only after wait returns, when the child is done writing them.
    const fs::path out = root_ / "stdout";
    const fs::path err = root_ / "stderr";
    // TEST_FRAMEWORK_RESULT is set before the child starts so the working framework's entry can
    // answer it, and it is removed afterwards.
    testing::ChildProcess uploader(UPLOADER_PATH, arguments,
                                   testing::ChildOutput::toFiles(out.string(), err.string()));
    RunResult outcome;
    outcome.status = uploader.wait();
    outcome.lines = splitLines(readWhole(err));
    outcome.received = readWhole(out);
    ::unsetenv("TEST_FRAMEWORK_RESULT");
    return outcome;
  }

  platform::testing::IsolatedUserDirs dirs_;  // also puts HOME back after a test changed it
  // Members start in declaration order, so dirs_ exists when root_ asks it for its root; listing
  // root_ first would break that.
  const fs::path root_ = dirs_.root();
  int folders_ = 0;
};

std::string frameworkIn(const std::string& library) { return library + "/ZeltRTCSdk.framework"; }

// Options follow the program name, so the first one logs as Arg 1. Without -libp, both with no
// action and with uploadLog, a run ends at "LibraryPath was empty!"; with it, init and a missing
// action end at once and only uploadLog reaches the delay line.
TEST_F(UploaderProcessTest, CommandLinesEndInTheirLinesAndStatus) {
  const std::string working = libraryWith(FRAMEWORK_WORKING_PATH);
  const std::string empty = freshFolder();
  // The folder logp falls back to when -logp is not given, under the isolated HOME.
  const std::string home_logs = dirs_.home() + "/Documents/Zelt_RTC_Log/";
  // In the upload case -pid takes -apid as its value, so only the later -apid a sets apid, -delay
  // abc reads as 0 seconds, and the entry gets empty akid and edpt along with the default log
  // folder.
  const struct {
    const char* name;
    Strings arguments;
    Lines lines;
    std::string received{};  // nothing when the entry was not called
  } cases[] = {
      {"no options", {}, {"rtclog_uploader upload_log", "rtclog_uploader LibraryPath was empty!"}},
      {"upload without a library folder",
       {"-action", "uploadLog"},
       {"rtclog_uploader upload_log", "SAT:Arg 1: -action - uploadLog",
        "rtclog_uploader LibraryPath was empty!"}},
      {"a library folder behind two dashes is none",
       {"--libp", working, "-action", "uploadLog"},
       {"rtclog_uploader upload_log", "SAT:Arg 1: --libp - " + working,
        "SAT:Arg 3: -action - uploadLog", "rtclog_uploader LibraryPath was empty!"}},
      {"init touches no framework",
       {"-libp", working, "-action", "init"},
       {"rtclog_uploader upload_log", "SAT:Arg 1: -libp - " + working,
        "SAT:Arg 3: -action - init", "rtclog_uploader upload_log return:0"}},
      {"a lone trailing action is no action",
       {"-libp", working, "-action"},
       {"rtclog_uploader upload_log", "SAT:Arg 1: -libp - " + working,
        "rtclog_uploader upload_log return:0"}},
      {"a folder without the framework",
       {"-libp", empty, "-action", "uploadLog"},
       {"rtclog_uploader upload_log", "SAT:Arg 1: -libp - " + empty,
        "SAT:Arg 3: -action - uploadLog", "rtclog_uploader HandleActionUploadLog delay 0 sec. ",
        "rtclog_uploader \"" + frameworkIn(empty) + "\" sdk was not exist!",
        "rtclog_uploader upload_log return:0"}},
      {"an upload, the default log folder and the secrets masked",
       {"-action", "uploadLog", "-sectkn", "TOKEN-9", "-libp", working, "-akscrt", "SECRET-8",
        "-delay", "abc", "-bukt", "b", "-pid", "-apid", "-apid", "a"},
       {"rtclog_uploader upload_log", "SAT:Arg 1: -action - uploadLog",
        "SAT:Arg 3: -sectkn - ********", "SAT:Arg 5: -libp - " + working,
        "SAT:Arg 7: -akscrt - ********", "SAT:Arg 9: -delay - abc", "SAT:Arg 11: -bukt - b",
        "SAT:Arg 13: -pid - -apid", "SAT:Arg 15: -apid - a",
        "rtclog_uploader HandleActionUploadLog delay 0 sec. ",
        "rtclog_uploader the framework load success!",
        "rtclog_uploader uploadLogPrivate return: 0", "rtclog_uploader upload_log return:0"},
       received({"a", "", "SECRET-8", "TOKEN-9", "", "b", home_logs})},
      {"a negative delay is none",
       {"-libp", empty, "-action", "uploadLog", "-delay", "-1"},
       {"rtclog_uploader upload_log", "SAT:Arg 1: -libp - " + empty,
        "SAT:Arg 3: -action - uploadLog", "SAT:Arg 5: -delay - -1",
        "rtclog_uploader HandleActionUploadLog delay 0 sec. ",
        "rtclog_uploader \"" + frameworkIn(empty) + "\" sdk was not exist!",
        "rtclog_uploader upload_log return:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run(c.arguments);
    // Every case here, the failing ones too, exits with status 0.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.received, c.received);
  }
}

TEST_F(UploaderProcessTest, TheFrameworkGetsTheSevenTextsInOrder) {
  // Options come in an order unlike the entry's, with seid, ver and ext among them; the entry
  // still gets apid, akid, akscrt, sectkn, edpt, bukt and logp in that order, with the spaces
  // inside values kept.
  const std::string working = libraryWith(FRAMEWORK_WORKING_PATH);
  const RunResult result =
      run({"-logp", "/logs here", "-bukt", "bucket", "-edpt", "https://127.0.0.1:9/up",
           "-sectkn", "token", "-akscrt", "secret", "-akid", "key id", "-apid", "app",
           "-seid", "session", "-ver", "1.2", "-ext", "x", "-libp", working, "-action",
           "uploadLog"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.received, received({"app", "key id", "secret", "token",
                                       "https://127.0.0.1:9/up", "bucket", "/logs here"}));
  // No standard error line may show the secret or the token anywhere, not only on the option
  // lines.
  for (const std::string& line : result.lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("token"), std::string::npos) << line;
  }
}

TEST_F(UploaderProcessTest, WithoutHomeTheLogFolderIsInTheUsersHome) {
  const std::string working = libraryWith(FRAMEWORK_WORKING_PATH);
  // The expected home comes from the user database for the effective user, since HOME is unset for
  // this run.
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  ::unsetenv("HOME");  // dirs_ puts it back
  const RunResult result = run({"-libp", working, "-action", "uploadLog"});
  const std::string user_logs = std::string(user->pw_dir) + "/Documents/Zelt_RTC_Log/";
  EXPECT_EQ(result.received, received({"", "", "", "", "", "", user_logs}));
}

TEST_F(UploaderProcessTest, TheStatusIsTheLowByteOfTheEntrysResult) {
  const std::string working = libraryWith(FRAMEWORK_WORKING_PATH);
  // The status keeps only the low byte of the entry's result: -1 (0xFFFFFFFF) gives 255, 256 gives
  // 0, -2147483648 (0x80000000) gives 0 and 2147483647 (0x7FFFFFFF) gives 255, while both log
  // lines show the full result.
  const struct {
    const char* result;
    int status;
  } cases[] = {{"0", 0},   {"7", 7},           {"-1", 255},
               {"256", 0}, {"-2147483648", 0}, {"2147483647", 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    const RunResult result = run({"-libp", working, "-action", "uploadLog"}, c.result);
    EXPECT_EQ(result.status, c.status);
    // Asserted so the two reads from the end below never run on fewer than two lines.
    ASSERT_GE(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[result.lines.size() - 2],
              std::string("rtclog_uploader uploadLogPrivate return: ") + c.result);
    EXPECT_EQ(result.lines.back(), std::string("rtclog_uploader upload_log return:") + c.result);
  }
}

// The caller's log reader may go away first; the upload still runs and its result is the status.
TEST_F(UploaderProcessTest, ALogReaderThatHasGoneChangesNeitherTheUploadNorItsStatus) {
  const std::string working = libraryWith(FRAMEWORK_WORKING_PATH);
  int log[2];
  // With O_CLOEXEC the child gets neither end except the write end that dup2 puts at standard
  // error, where the flag is not carried; closing the read end at once leaves the pipe without a
  // reader.
  ASSERT_EQ(::pipe2(log, O_CLOEXEC), 0);
  ::close(log[0]);
  // The test's own standard error is saved so it can be put back as soon as the child has started.
  const int saved_stderr = ::dup(STDERR_FILENO);
  ASSERT_GE(saved_stderr, 0);
  // The child inherits the signal's action: the default, as a caller that ignores nothing.
  const auto saved_action = std::signal(SIGPIPE, SIG_DFL);
  ::dup2(log[1], STDERR_FILENO);
  ::setenv("TEST_FRAMEWORK_RESULT", "7", 1);
  const fs::path out = root_ / "stdout";
  testing::ChildProcess uploader(UPLOADER_PATH, {"-action", "uploadLog", "-libp", working, "-apid", "app"},
                                 testing::ChildOutput::toFiles(out.string(), ""));
  ::dup2(saved_stderr, STDERR_FILENO);
  ::close(saved_stderr);
  ::close(log[1]);
  // Restored only after the child has started, so the child took the default action with it.
  std::signal(SIGPIPE, saved_action);
  ::unsetenv("TEST_FRAMEWORK_RESULT");
  // Status 7 is the entry's answer set above.
  EXPECT_EQ(uploader.wait(), 7);
  // The entry got apid and the log folder under HOME, the other texts empty.
  EXPECT_EQ(readWhole(out), received({"app", "", "", "", "", "", dirs_.home() + "/Documents/Zelt_RTC_Log/"}));
}

// What the loader says about `code`, as the program's load failure line must carry it.
std::string loaderError(const fs::path& code) {
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails the load itself.
  void* handle = ::dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) {
    ::dlclose(handle);
    // "loaded" stands for success, so a case can assert that the code was refused.
    return "loaded";
  }
  // The loader's message for this failed dlopen, copied into the returned string.
  return ::dlerror();
}

TEST_F(UploaderProcessTest, EachWayAFrameworkFallsShortHasItsLine) {
  const std::string not_a_folder = freshFolder();
  platform::testing::writeFile(frameworkIn(not_a_folder), "a file where the folder should be");
  const std::string garbage = freshFolder();
  platform::testing::writeFile(frameworkIn(garbage) + "/ZeltRTCSdk", "not loadable code");
  const std::string no_code = freshFolder();
  // An Info.plist with no code beside it gives the "has no executable to load" line.
  platform::testing::writeFile(frameworkIn(no_code) + "/Resources/Info.plist",
                               platform::testing::infoPlist(""));
  const std::string unloadable = libraryWith(FRAMEWORK_UNLOADABLE_PATH);
  // The program's line must carry the loader's own message, so it is taken from the same loader
  // here.
  const std::string unloadable_error = loaderError(frameworkIn(unloadable) + "/ZeltRTCSdk");
  // Makes sure the unloadable variant fails on its missing symbol and not for another reason.
  ASSERT_NE(unloadable_error.find("zelt_missing_dependency"), std::string::npos)
      << unloadable_error;

  const std::string load_error = "rtclog_uploader the framework loadAndReturnError, error: ";
  const std::string lookup_failed = "rtclog_uploader the framework getUploadLogPrivate failed!";
  // Failures before loading end in one line; once the code loads, "load success" comes first. A
  // missing class, a getter recorded with another signature and a getter that answers null all
  // give the getUploadLogPrivate line; only a class without the method has its own line.
  const struct {
    const char* name;
    std::string library;
    Lines lines;  // between the delay line and the final line
  } cases[] = {
      {"a file, not a folder", not_a_folder,
       {"rtclog_uploader the framework \"" + frameworkIn(not_a_folder) + "\"  was load failed!"}},
      {"code that is not a library", garbage,
       {load_error + loaderError(frameworkIn(garbage) + "/ZeltRTCSdk")}},
      {"no code", no_code,
       {load_error + "the bundle " + frameworkIn(no_code) + " has no executable to load"}},
      {"a missing dependency", unloadable, {load_error + unloadable_error}},
      {"no such class", libraryWith(FRAMEWORK_NO_CLASS_PATH),
       {"rtclog_uploader the framework load success!", lookup_failed}},
      {"the entry with another signature", libraryWith(FRAMEWORK_OTHER_SIGNATURE_PATH),
       {"rtclog_uploader the framework load success!", lookup_failed}},
      {"no such method", libraryWith(FRAMEWORK_NO_METHOD_PATH),
       {"rtclog_uploader the framework load success!",
        "rtclog_uploader the framework did not methodForSelector for selector!"}},
      {"a getter that answers no entry", libraryWith(FRAMEWORK_NULL_ENTRY_PATH),
       {"rtclog_uploader the framework load success!", lookup_failed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run({"-action", "uploadLog", "-libp", c.library});
    // Every case is an upload with no -delay, so the lines before the case's own always end with
    // the 0 sec delay line.
    Lines expected = {"rtclog_uploader upload_log", "SAT:Arg 1: -action - uploadLog",
                      "SAT:Arg 3: -libp - " + c.library,
                      "rtclog_uploader HandleActionUploadLog delay 0 sec. "};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("rtclog_uploader upload_log return:0");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines, expected);
    // No case reaches the entry, so nothing is written to standard output.
    EXPECT_EQ(result.received, "");
  }
}

// What the loader says about the file at `code` after naming it.
std::string loaderReason(const fs::path& code) {
  // When the message starts with the path it names, that path is cut off, so a line can put a
  // masked path in front of the reason.
  const std::string error = loaderError(code);
  return error.starts_with(code.string()) ? error.substr(code.string().size()) : error;
}

// Runs the test's programs from `folder`: a library folder spelled as an option is relative.
class WorkingFolder {
 public:
  // Changes the process's working folder, which a child started while the object lives inherits;
  // the destructor puts the saved folder back.
  explicit WorkingFolder(const fs::path& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// A caller that leaves -libp's value out (an empty variable, unquoted) makes the next element,
// maybe a secret option spelled with its secret, the library folder. Every line that shows the
// folder masks what the option line masks, whether the framework is missing, not a folder,
// without code or not loadable, also when the loader reports the path expanded; a folder that
// carries no secret is shown as given.
TEST_F(UploaderProcessTest, NoLineShowsASecretTheLibraryFolderCarries) {
  // Relative folder names below resolve under root_, both for the files written here and for the
  // child.
  const WorkingFolder in_root(root_);
  const std::string garbage = "not loadable code";
  // A plain file at the framework's place, for the "was load failed!" line.
  platform::testing::writeFile(frameworkIn("-sectkn=MySecret123"), garbage);
  platform::testing::writeFile(frameworkIn("-SECTKNMySecret123") + "/Resources/Info.plist",
                               platform::testing::infoPlist(""));
  platform::testing::writeFile(frameworkIn("---AkScRt=MySecret123") + "/ZeltRTCSdk", garbage);
  // Same bytes as the other refused code, so one reason fits every refused case; this path carries
  // no secret, so the reason is read from it.
  platform::testing::writeFile(frameworkIn("-akscrt") + "/ZeltRTCSdk", garbage);
  // The loader expands $PLATFORM in the path it is given and names the expanded path.
  const auto* platform_name = reinterpret_cast<const char*>(::getauxval(AT_PLATFORM));
  ASSERT_NE(platform_name, nullptr);
  // The literal spelling lets the program find a framework folder; the expanded one holds the code
  // the loader actually opens and names in its message.
  platform::testing::writeFile(frameworkIn("--sectkn=MySecret$PLATFORM") + "/ZeltRTCSdk", garbage);
  platform::testing::writeFile(frameworkIn(std::string("--sectkn=MySecret") + platform_name) + "/ZeltRTCSdk",
                               garbage);
  const std::string reason = loaderReason(root_ / frameworkIn("-akscrt") / "ZeltRTCSdk");
  // The garbage must really be refused, or every reason-based line below would mean nothing.
  ASSERT_NE(reason, "loaded");

  const std::string load_error = "rtclog_uploader the framework loadAndReturnError, error: ";
  // In the case with more options after it, -action follows the secret-carrying element and so
  // shows masked; where the name alone is the folder, MySecret123 is the last element and is never
  // logged, and the folder is shown as given.
  const struct {
    const char* name;
    Strings arguments;
    Lines scan;
    std::string path_line;  // after the delay line, before the final line
  } cases[] = {
      {"the secret after '=', no framework",
       {"-action", "uploadLog", "-libp", "--akscrt=MySecret123"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - --akscrt********"},
       "rtclog_uploader \"--akscrt********/ZeltRTCSdk.framework\" sdk was not exist!"},
      {"without dashes", {"-action", "uploadLog", "-libp", "akscrt=MySecret123"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - akscrt********"},
       "rtclog_uploader \"akscrt********/ZeltRTCSdk.framework\" sdk was not exist!"},
      {"a file where the framework should be",
       {"-action", "uploadLog", "-libp", "-sectkn=MySecret123"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - -sectkn********"},
       "rtclog_uploader the framework \"-sectkn********/ZeltRTCSdk.framework\"  was load "
       "failed!"},
      {"the secret right after the name, no code",
       {"-action", "uploadLog", "-libp", "-SECTKNMySecret123"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - -SECTKN********"},
       load_error + "the bundle -SECTKN********/ZeltRTCSdk.framework has no executable to load"},
      {"code the loader refuses", {"-action", "uploadLog", "-libp", "---AkScRt=MySecret123"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - ---AkScRt********"},
       load_error + "---AkScRt********/ZeltRTCSdk.framework/ZeltRTCSdk" + reason},
      {"a path the loader expands",
       {"-action", "uploadLog", "-libp", "--sectkn=MySecret$PLATFORM"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - --sectkn********"},
       load_error + "--sectkn********/ZeltRTCSdk.framework/ZeltRTCSdk" + reason},
      {"more options after it, the next one taken for the secret",
       {"-libp", "--sectkn=MySecret123", "-action", "uploadLog"},
       {"SAT:Arg 1: -libp - --sectkn********", "SAT:Arg 3: ******** - uploadLog"},
       "rtclog_uploader \"--sectkn********/ZeltRTCSdk.framework\" sdk was not exist!"},
      {"the name alone carries no secret", {"-action", "uploadLog", "-libp", "-akscrt"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - -akscrt"},
       load_error + "-akscrt/ZeltRTCSdk.framework/ZeltRTCSdk" + reason},
      {"the name as the folder, its secret a skipped word",
       {"-action", "uploadLog", "-libp", "-sectkn", "MySecret123"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - -sectkn"},
       "rtclog_uploader \"-sectkn/ZeltRTCSdk.framework\" sdk was not exist!"},
      {"a near name is no secret", {"-action", "uploadLog", "-libp", "--akscr=x"},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -libp - --akscr=x"},
       "rtclog_uploader \"--akscr=x/ZeltRTCSdk.framework\" sdk was not exist!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run(c.arguments);
    // Every case uploads without -delay, so the delay line reads 0 sec and the one path line
    // follows it.
    Lines expected = {"rtclog_uploader upload_log"};
    expected.insert(expected.end(), c.scan.begin(), c.scan.end());
    expected.push_back("rtclog_uploader HandleActionUploadLog delay 0 sec. ");
    expected.push_back(c.path_line);
    expected.push_back("rtclog_uploader upload_log return:0");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines, expected);
  }
}

TEST_F(UploaderProcessTest, TheDelayPassesBeforeTheFrameworkIsLookedFor) {
  const std::string empty = freshFolder();
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = run({"-libp", empty, "-action", "uploadLog", "-delay", "1"});
  // Measured around the whole run, start-up included, so it only bounds the delay from below.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(result.status, 0);
  // The delay line comes before the framework is looked for, which here ends at "sdk was not
  // exist!".
  EXPECT_EQ(result.lines,
            (Lines{"rtclog_uploader upload_log", "SAT:Arg 1: -libp - " + empty,
                   "SAT:Arg 3: -action - uploadLog", "SAT:Arg 5: -delay - 1",
                   "rtclog_uploader HandleActionUploadLog delay 1 sec. ",
                   "rtclog_uploader \"" + frameworkIn(empty) + "\" sdk was not exist!",
                   "rtclog_uploader upload_log return:0"}));
}

}  // namespace
}  // namespace korvo::rtclog_uploader
