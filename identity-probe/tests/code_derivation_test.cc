/*
 * Tests derive_code and derive_machine_codes against fixed strings and against the xxhsum tool. A
 * code is the 16 hex digits of the text's XXH64 hash, with the number zero-padded to two digits
 * and placed after the eighth digit.
 */
#include "identity-probe/code_derivation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/testing/temp_dir.h"

namespace korvo::hostsense {
namespace {

// The XXH64 digits that the xxhsum tool prints for `bytes`.
std::string xxhsum_digits(const korvo::testing::TempDir& folder, const std::string& bytes) {
  const std::string file = folder.write("input", bytes);
  // Error output is discarded; any failure gives an empty string, which the callers' size check
  // catches.
  const std::string command = std::string(KORVO_XXHSUM) + " -H64 " + file + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  return read ? std::string(line).substr(0, 16) : "";
}

TEST(HostsenseCodeDerivation, SplitsTheHashDigitsAroundTheZeroPaddedNumber) {
  const struct {
    std::string text;
    int32_t number;
    std::string expected;
  } cases[] = {
      {"abc", 91, "44bc2cf591ad770999"},
      {"abc", 7, "44bc2cf507ad770999"},
      {"abc", 10, "44bc2cf510ad770999"},
      {"abc", 0, "44bc2cf500ad770999"},
      {"abc", 128, "44bc2cf5128ad770999"},
      {"44bc2cf591ad770999", 0, "ac89c58900e4cf770b"},
      {"", 91, "ef46db379151d8e999"},
  };
  // With 128, all three digits go in: 44bc2cf5 + 128 + ad770999 makes 19 characters.
  for (const auto& c : cases) EXPECT_EQ(derive_code(c.text, c.number), c.expected) << c.text;
}

TEST(HostsenseCodeDerivation, HashesLikeXxhsumAtEveryLength) {
  const korvo::testing::TempDir folder;
  for (const std::size_t length : {0, 1, 3, 4, 7, 8, 15, 16, 31, 32, 33, 63, 64, 100, 1000}) {
    std::string bytes;
    // The lengths fall on and around XXH64's 4-, 8- and 32-byte boundaries, so each of its tail
    // and stripe steps is compared.
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i * 31 + 7));
    const std::string digits = xxhsum_digits(folder, bytes);
    ASSERT_EQ(digits.size(), 16u) << "xxhsum gave nothing for length " << length;
    const std::string code = derive_code(bytes, 42);
    // Removing the two inserted digits at offsets 8 and 9 must give back xxhsum's digits, since 42
    // has exactly two.
    EXPECT_EQ(code.substr(0, 8) + code.substr(10), digits) << length;
  }
}

TEST(HostsenseCodeDerivation, AReplacementCharacterIsHashedAsItsThreeBytes) {
  EXPECT_EQ(derive_code("a\xEF\xBF\xBD", 1),
            derive_code(std::string("a") + char(0xEF) + char(0xBF) + char(0xBD), 1));
  const korvo::testing::TempDir folder;
  const std::string code = derive_code("a\xEF\xBF\xBD", 1);
  EXPECT_EQ(code.substr(0, 8) + code.substr(10), xxhsum_digits(folder, "a\xEF\xBF\xBD"));
}

TEST(HostsenseCodeDerivation, MachineCodeLowersPercentagesAboveFifty) {
  const struct {
    int32_t percentage;
    std::string number;
  } cases[] = {{0, "00"}, {7, "07"}, {50, "50"}, {51, "50"}, {80, "79"}, {90, "89"},
               {100, "99"}, {129, "128"}, {280, "279"}};
  for (const auto& c : cases) {
    // The machine type is derive_code of the token and the type code, and the machine code is
    // derive_code of that type and the adjusted percentage; for example, 51 gives 50, 100 gives 99
    // and 280 gives 279.
    const MachineCodes codes = derive_machine_codes("abc", 10, c.percentage);
    EXPECT_EQ(codes.machine_type, "44bc2cf510ad770999");
    EXPECT_EQ(codes.machine_code, derive_code(codes.machine_type, std::stoi(c.number))) << c.percentage;
    EXPECT_EQ(codes.machine_code.substr(8, c.number.size()), c.number) << c.percentage;
    EXPECT_EQ(codes.machine_code.size(), 16 + c.number.size());
  }
}

}  // namespace
}  // namespace korvo::hostsense
