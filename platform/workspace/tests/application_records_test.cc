/*
 * Checks the registry's text formats: process keys used as record names, bundle identifiers,
 * application records and activation records. Each text that parses must be written back to
 * exactly the same text.
 */
#include "platform/workspace/application_records.h"

#include <gtest/gtest.h>

#include <string>

namespace korvo::platform {
namespace {

// An accepted name must print back unchanged. For that reason leading zeros, signs, a zero or
// negative id, a missing or suffixed start time, and an id too large to parse are all refused.
TEST(ApplicationRecords, AProcessKeyHasOneSpelling) {
  const struct {
    const char* text;
    std::optional<ProcessKey> expected;
  } cases[] = {
      {"4321-987654", ProcessKey{4321, 987654}},
      {"1-0", ProcessKey{1, 0}},
      {"0-5", std::nullopt},
      {"-1-5", std::nullopt},
      {"04321-5", std::nullopt},
      {"4321-05", std::nullopt},
      {"4321", std::nullopt},
      {"4321-", std::nullopt},
      {"4321-5.tmp", std::nullopt},
      {"+4321-5", std::nullopt},
      {"99999999999-5", std::nullopt},
      {"frontmost", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseProcessKey(c.text), c.expected) << c.text;
    if (c.expected) {
      EXPECT_EQ(processKeyText(*c.expected), c.text);
    }
  }
}

TEST(ApplicationRecords, BundleIdentifiersAreReverseDomainCharactersOnly) {
  EXPECT_TRUE(isBundleIdentifier("com.korvo.computeruse"));
  EXPECT_TRUE(isBundleIdentifier("com.korvo.computeruse.dev"));
  EXPECT_TRUE(isBundleIdentifier("A-9"));
  // 255 characters is the longest identifier accepted; 256 is refused.
  EXPECT_TRUE(isBundleIdentifier(std::string(255, 'a')));
  EXPECT_FALSE(isBundleIdentifier(std::string(256, 'a')));
  EXPECT_FALSE(isBundleIdentifier(""));
  // A slash, a space, a newline or an embedded NUL each makes the text no identifier.
  EXPECT_FALSE(isBundleIdentifier("com.korvo/app"));
  EXPECT_FALSE(isBundleIdentifier("com korvo"));
  EXPECT_FALSE(isBundleIdentifier("com.korvo\n"));
  EXPECT_FALSE(isBundleIdentifier(std::string("com\0korvo", 9)));
}

TEST(ApplicationRecords, ARecordIsTheIdentifierAndANewline) {
  EXPECT_EQ(applicationRecordText("com.korvo.computeruse"), "com.korvo.computeruse\n");
  EXPECT_EQ(parseApplicationRecord("com.korvo.computeruse\n"), "com.korvo.computeruse");
  // A record needs exactly one trailing newline after a nonempty identifier.
  EXPECT_FALSE(parseApplicationRecord("com.korvo.computeruse"));
  EXPECT_FALSE(parseApplicationRecord("com.korvo.computeruse\n\n"));
  EXPECT_FALSE(parseApplicationRecord("\n"));
}

TEST(ApplicationRecords, AnActivationNamesAProcessAndItsOptions) {
  const ActivationRecord record{{4321, 987654}, 3};
  EXPECT_EQ(activationRecordText(record), "4321-987654 3\n");
  const auto parsed = parseActivationRecord("4321-987654 3\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->application, record.application);
  EXPECT_EQ(parsed->options, 3u);
  // Each bad text differs from the good one in a single way: no newline, no options, a doubled
  // space, options that are no number, no key, or options one past the 32-bit range (4294967296 is
  // 2^32).
  for (const char* bad : {"4321-987654 3", "4321-987654\n", "4321-987654  3\n", "4321-987654 x\n", " 3\n",
                          "4321-987654 4294967296\n"}) {
    EXPECT_FALSE(parseActivationRecord(bad)) << bad;
  }
}

}  // namespace
}  // namespace korvo::platform
