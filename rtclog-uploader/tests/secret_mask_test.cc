// The mask over a secret that an element carries after a secret option's name, in the element
// itself and in a text that shows it, maybe changed, before a known tail.
#include "rtclog-uploader/secret_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvo::rtclog_uploader {
namespace {

// In the expanded path the element's length no longer fits the text, yet --sectkn is found at the
// start and the mask stops at the tail; when the secret holds the tail, the last tail is used, so
// the copy inside the secret is masked too.
TEST(SecretMaskTest, MasksFromTheNameToTheTailWhateverTheTextDidToTheElement) {
  // The text that follows the element in the framework's path lines.
  constexpr std::string_view kTail = "/ZeltRTCSdk.framework";
  const struct {
    const char* name;
    std::string_view text;
    std::string_view element;
    std::string_view tail;
    std::string shown;
  } cases[] = {
      {"a plain element", "\"/opt/sdk/ZeltRTCSdk.framework\"", "/opt/sdk", kTail,
       "\"/opt/sdk/ZeltRTCSdk.framework\""},
      {"a name with nothing after it", "-akscrt/ZeltRTCSdk.framework", "-akscrt", kTail,
       "-akscrt/ZeltRTCSdk.framework"},
      {"a near name", "--akscr=x/ZeltRTCSdk.framework", "--akscr=x", kTail,
       "--akscr=x/ZeltRTCSdk.framework"},
      {"the element alone", "-akscrt=s", "-akscrt=s", "", "-akscrt********"},
      {"the element alone, no separator", "-SecTknS", "-SecTknS", "", "-SecTkn********"},
      {"a quoted path", "\"--akscrt=s/ZeltRTCSdk.framework\"", "--akscrt=s", kTail,
       "\"--akscrt********/ZeltRTCSdk.framework\""},
      {"a path the loader expanded",
       "--sectkn=ablib/x86_64-linux-gnu/ZeltRTCSdk.framework/ZeltRTCSdk: file too short",
       "--sectkn=ab$LIB", kTail, "--sectkn********/ZeltRTCSdk.framework/ZeltRTCSdk: file too short"},
      {"a secret that holds the tail",
       "-akscrt=a/ZeltRTCSdk.framework/b/ZeltRTCSdk.framework: refused",
       "-akscrt=a/ZeltRTCSdk.framework/b", kTail, "-akscrt********/ZeltRTCSdk.framework: refused"},
      {"no tail after the name", "/ZeltRTCSdk.framework is -akscrt=abc: gone", "-akscrt=abc",
       kTail, "/ZeltRTCSdk.framework is -akscrt********"},
      {"a text that does not show the element", "the executable could not be loaded",
       "-akscrt=abc", kTail, "the executable could not be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // When the only tail stands before the name, as in "no tail after the name", the mask runs to
    // the end and takes ": gone" with it; a near name like --akscr=x matches no secret and changes
    // nothing.
    EXPECT_EQ(maskCarriedSecret(c.text, c.element, c.tail), c.shown);
  }
}

}  // namespace
}  // namespace korvo::rtclog_uploader
