// The option scan: which elements are options, what each sets, and the line logged for each
// examined pair, with secrets masked however their option is spelled.
#include "rtclog-uploader/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvo::rtclog_uploader {
namespace {

using Lines = std::vector<std::string>;

// One scan: its argument vector, the options it must yield and every log line in order, so a wrong
// value, a missing line and an extra line all fail.
struct ScanCase {
  const char* name;
  std::vector<std::string_view> arguments;
  // Fields a case leaves out stay empty and the action kNone, which is where every scan starts.
  UploaderOptions options;
  Lines lines;
};

TEST(OptionScanTest, ReadsOptionPairsAsTheCallerGivesThem) {
  // Arg numbers are positions in the whole vector, the program name at 0: in {"up", "-", "word",
  // "-apid", "A"} the lone dash and the word are stepped over one each, so the pair shows as Arg
  // 3; in {"-x", "-apid", "A"} -x takes -apid as its value and A, now last, is never read.
  const ScanCase cases[] = {
      {"no elements at all", {}, {}, {}},
      {"only the program name", {"rtclog_uploader"}, {}, {}},
      {"every text option",
       {"up", "-apid", "1", "-seid", "2", "-ver", "3", "-delay", "4", "-akid", "5", "-edpt", "6",
        "-bukt", "7", "-logp", "8", "-libp", "9", "-ext", "10"},
       {.apid = "1", .seid = "2", .ver = "3", .delay = "4", .akid = "5", .edpt = "6",
        .bukt = "7", .logp = "8", .libp = "9", .ext = "10"},
       {"SAT:Arg 1: -apid - 1", "SAT:Arg 3: -seid - 2", "SAT:Arg 5: -ver - 3",
        "SAT:Arg 7: -delay - 4", "SAT:Arg 9: -akid - 5", "SAT:Arg 11: -edpt - 6",
        "SAT:Arg 13: -bukt - 7", "SAT:Arg 15: -logp - 8", "SAT:Arg 17: -libp - 9",
        "SAT:Arg 19: -ext - 10"}},
      {"the program name is examined too", {"-x", "-apid", "A"}, {}, {"SAT:Arg 0: -x - -apid"}},
      {"a value is never an option", {"up", "-apid", "-x"}, {.apid = "-x"},
       {"SAT:Arg 1: -apid - -x"}},
      {"a lone trailing option is not examined", {"up", "-libp", "X", "-action"},
       {.libp = "X"}, {"SAT:Arg 1: -libp - X"}},
      {"a lone dash and plain words are skipped one by one", {"up", "-", "word", "-apid", "A"},
       {.apid = "A"}, {"SAT:Arg 3: -apid - A"}},
      {"only the first dash goes", {"up", "--libp", "X"}, {}, {"SAT:Arg 1: --libp - X"}},
      {"names are case-sensitive", {"up", "-Libp", "X"}, {}, {"SAT:Arg 1: -Libp - X"}},
      {"ignored names still take their value", {"up", "-pid", "-apid", "-tid", "A", "-ctype", "c"},
       {}, {"SAT:Arg 1: -pid - -apid", "SAT:Arg 3: -tid - A", "SAT:Arg 5: -ctype - c"}},
      {"an empty value", {"up", "-logp", ""}, {}, {"SAT:Arg 1: -logp - "}},
      {"a later value wins", {"up", "-apid", "A", "-apid", "B"}, {.apid = "B"},
       {"SAT:Arg 1: -apid - A", "SAT:Arg 3: -apid - B"}},
      {"init", {"up", "-action", "init"}, {.action = Action::kInit},
       {"SAT:Arg 1: -action - init"}},
      {"uploadLog", {"up", "-action", "uploadLog"}, {.action = Action::kUploadLog},
       {"SAT:Arg 1: -action - uploadLog"}},
      {"an unknown action leaves the action as it was",
       {"up", "-action", "uploadLog", "-action", "other", "-action", "UPLOADLOG"},
       {.action = Action::kUploadLog},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -action - other",
        "SAT:Arg 5: -action - UPLOADLOG"}},
      {"a later known action wins", {"up", "-action", "uploadLog", "-action", "init"},
       {.action = Action::kInit},
       {"SAT:Arg 1: -action - uploadLog", "SAT:Arg 3: -action - init"}},
  };
  for (const ScanCase& c : cases) {
    // Names the case in any failure raised inside the loop.
    SCOPED_TRACE(c.name);
    Lines lines;
    const UploaderOptions options =
        scanOptions(c.arguments, [&](std::string_view line) { lines.emplace_back(line); });
    // Compares all twelve texts and the action through the defaulted operator==.
    EXPECT_TRUE(options == c.options);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(OptionScanTest, MasksSecretsWhateverTheirLengthAndSpelling) {
  // Five thousand characters still show as the same eight-character mask.
  const std::string long_secret(5000, 's');
  // -akscrt=LEAK-4 is option-shaped but an unknown name, so it sets nothing; its own text is
  // masked after the name, and LEAK-5, its value, is masked because the element before it spells a
  // secret name.
  const std::vector<std::string_view> arguments = {
      "up",      "-akscrt", "k",       "-sectkn", long_secret, "--akscrt", "LEAK-1",
      "-AKSCRT", "LEAK-2",  "-SecTkn", "LEAK-3",  "-akscrt=LEAK-4", "LEAK-5", "-akscrt",
      "-apid"};
  Lines lines;
  const UploaderOptions options =
      scanOptions(arguments, [&](std::string_view line) { lines.emplace_back(line); });

  // The last -akscrt, at 13, takes -apid as its value and replaces k, which is why apid stays
  // empty.
  EXPECT_EQ(options.akscrt, "-apid");
  // --akscrt, -AKSCRT and -SecTkn set nothing, since the scan matches names exactly, yet every
  // value after them is masked.
  EXPECT_EQ(options.sectkn, long_secret);
  EXPECT_TRUE(options.apid.empty());
  EXPECT_EQ(lines, (Lines{
                       "SAT:Arg 1: -akscrt - ********",
                       "SAT:Arg 3: -sectkn - ********",
                       "SAT:Arg 5: --akscrt - ********",
                       "SAT:Arg 7: -AKSCRT - ********",
                       "SAT:Arg 9: -SecTkn - ********",
                       "SAT:Arg 11: -akscrt******** - ********",
                       "SAT:Arg 13: -akscrt - ********",
                   }));
}

// A malformed line pairs a secret option's name with something else, so its secret lands in
// option position or after the name's own '='; the line may even misspell the name.
TEST(OptionScanTest, MasksWhatFollowsASecretNameWhereverTheLinePutsIt) {
  // In the skipped-word case akscrt has no dash, so the scan steps over it, but -S3CRET after it
  // is still masked as an option because the element before spells a secret name.
  const struct {
    const char* name;
    std::vector<std::string_view> arguments;
    // In the '=' case -sectkn=S3CRET is the last element, so only one pair is logged and that
    // element shows as the masked value.
    Lines lines;
  } cases[] = {
      {"the name taken as a value", {"up", "-apid", "-akscrt", "-S3CRET", "x"},
       {"SAT:Arg 1: -apid - -akscrt", "SAT:Arg 3: ******** - x"}},
      {"a misspelled name taken as a value", {"up", "-ext", "---SecTkn", "-S3CRET", "x"},
       {"SAT:Arg 1: -ext - ---SecTkn", "SAT:Arg 3: ******** - x"}},
      {"the name and its secret in one value", {"up", "-apid", "-akscrt=S3CRET"},
       {"SAT:Arg 1: -apid - -akscrt********"}},
      {"a name with more after it taken as a value", {"up", "-ext", "-sectknX", "-S3CRET", "x"},
       {"SAT:Arg 1: -ext - -sectkn********", "SAT:Arg 3: ******** - x"}},
      {"a secret that names a secret", {"up", "-akscrt", "-sectkn", "-S3CRET", "x"},
       {"SAT:Arg 1: -akscrt - ********", "SAT:Arg 3: ******** - x"}},
      {"a secret that holds one after '='", {"up", "-akscrt=S3CRET", "-sectkn=S3CRET"},
       {"SAT:Arg 1: -akscrt******** - ********"}},
      {"the name as a skipped word, without its dash", {"up", "akscrt", "-S3CRET", "x"},
       {"SAT:Arg 2: ******** - x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    // Only the lines matter here, so the returned options are dropped.
    scanOptions(c.arguments, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
}  // namespace korvo::rtclog_uploader
