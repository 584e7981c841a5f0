// The stand-in class as a caller finds it: by name in the shared registry once the library
// is loaded, with every call left in the journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/class_registry/class_registry.h"
#include "platform/class_registry/object.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"
#include "platform/sky_light/testing/call_journal_testing.h"

namespace korvo::platform {
namespace {

using testing::recordedSkyLightCalls;

TEST(IconAppearanceConfigurationTest, FoundByNameAndEveryCallJournaled) {
  testing::IsolatedUserDirs dirs;
  ClassRef cls = lookUpClass("SLSIconAppearanceConfiguration");
  ASSERT_NE(cls, nullptr);
  EXPECT_TRUE(cls->isSubclassOfClass("NSObject"));

  auto fetch = cls->classMethod<ObjectRef()>("fetchCurrentIconAppearanceConfiguration");
  ASSERT_TRUE(fetch);
  EXPECT_EQ(recordedSkyLightCalls(), std::vector<std::string>{});
  ObjectRef first = fetch();
  ObjectRef second = fetch();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isKindOfClass("NSObject"));
  auto save = first->method<void()>("save");
  ASSERT_TRUE(save);
  save();

  EXPECT_EQ(recordedSkyLightCalls(), (std::vector<std::string>{"fetch", "fetch", "save"}));
}

}  // namespace
}  // namespace korvo::platform
