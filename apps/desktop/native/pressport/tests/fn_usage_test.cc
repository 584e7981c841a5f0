// The fn usage setting: the stored value passed on as a 32-bit number, 0 for
// whatever cannot be read as one; read through the user defaults each time.
#include "apps/desktop/native/pressport/fn_usage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/defaults/user_defaults.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::pressport {
namespace {

using platform::DefaultsValue;

// The table pins how fnUsageOf converts each stored shape. A 64-bit number keeps its low 32 bits:
// 4294967298 is 2^32 + 2, so it gives 2. A real number is cut toward zero and saturates at the
// int32 limits. NaN and booleans give 0. Text must be exactly an optional sign followed by digits
// within int32 range, so "3000000000", "2.0", "+-2" and any blank all give 0.
TEST(FnUsage, TheStoredValueTable) {
  const struct {
    const char* name;
    std::optional<DefaultsValue> stored;
    std::int32_t answer;
  } cases[] = {
      {"missing", std::nullopt, 0},
      {"the number 2", std::int64_t{2}, 2},
      {"the number -1", std::int64_t{-1}, -1},
      {"a number beyond 32 bits keeps its low bits", std::int64_t{4294967298}, 2},
      {"a real number is cut toward zero", 2.9, 2},
      {"a negative real number", -2.9, -2},
      {"a real number beyond the range saturates", 1e20, 2147483647},
      {"not a number", std::nan(""), 0},
      {"a boolean", true, 0},
      {"the text 2", std::string("2"), 2},
      {"the text +2", std::string("+2"), 2},
      {"the text -1", std::string("-1"), -1},
      {"the text -2147483648", std::string("-2147483648"), std::numeric_limits<std::int32_t>::min()},
      {"the text 2147483647", std::string("2147483647"), 2147483647},
      {"the text 2a", std::string("2a"), 0},
      {"a leading blank", std::string(" 2"), 0},
      {"a trailing blank", std::string("2 "), 0},
      {"empty text", std::string(""), 0},
      {"a lone sign", std::string("+"), 0},
      {"two signs", std::string("+-2"), 0},
      {"beyond 32 bits", std::string("3000000000"), 0},
      {"a decimal point", std::string("2.0"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fnUsageOf(c.stored), c.answer) << c.name;
}

// The isolated user directories make the first read find nothing stored and answer 0. Each write
// is synchronized before the next read, which must then see the new value, first the text "2" and
// then the number 3, rather than a value kept from before.
TEST(FnUsage, TheCurrentUsersSettingIsReadAfreshEachTime) {
  platform::testing::IsolatedUserDirs dirs;
  EXPECT_EQ(systemFnUsageType(), 0);
  // Another process's write, seen by this one's next read.
  auto* domain = platform::UserDefaults::suite(kFnUsageDomain);
  ASSERT_NE(domain, nullptr);
  domain->setString(kFnUsageKey, "2");
  ASSERT_TRUE(domain->synchronize());
  EXPECT_EQ(systemFnUsageType(), 2);
  domain->setObject(kFnUsageKey, std::int64_t{3});
  ASSERT_TRUE(domain->synchronize());
  EXPECT_EQ(systemFnUsageType(), 3);
}

}  // namespace
}  // namespace korvo::pressport
