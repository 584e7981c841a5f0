// The refresh against every way the private class can fall short: each stops before the
// next call, and only a class that fetches and saves counts as refreshed.
#include "icon-projection/icon_appearance_refresh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/class_registry/object.h"

namespace korvo::icon_projection {
namespace {

using namespace platform;
using Calls = std::vector<std::string>;

// The system's names and signatures, spelled out here: a misspelling in the
// refresh finds nothing and fails the complete cases.
const std::string kClass = "SLSIconAppearanceConfiguration";
const std::string kFetch = "fetchCurrentIconAppearanceConfiguration";
const std::string kSave = "save";
using Fetch = ObjectRef();
using Save = void();

// registerClass answers a ClassRef on success; any other alternative fails the test here, named by
// the class, before the refresh runs.
void add(ClassRegistry& registry, const ClassDefinition& definition) {
  ASSERT_TRUE(std::holds_alternative<ClassRef>(registry.registerClass(definition))) << definition.name();
}

// A fetch that records itself and answers a new instance of `answerClass` (nothing when empty).
ClassDefinition& withFetch(ClassDefinition& definition, ClassRegistry& registry, Calls& calls,
                           std::string answerClass) {
  // The answered class is resolved only when the fetch is called, so it may be registered after
  // this definition, as the Impostor and self-answering cases do.
  return definition.classMethod<Fetch>(
      kFetch, [&registry, &calls, answerClass]() -> ObjectRef {
        calls.push_back("fetch");
        return answerClass.empty() ? nullptr : registry.lookUpClass(answerClass)->makeInstance();
      });
}

// Save only records itself; a refresh that got all the way through shows as this entry following
// fetch.
ClassDefinition& withSave(ClassDefinition& definition, Calls& calls) {
  return definition.instanceMethod<Save>(
      kSave, [&calls](Object&) { calls.push_back("save"); });
}

// Each case states both the result and the exact calls in order, so a missing check that lets a
// later call run shows in the calls even when the result is right.
TEST(IconAppearanceRefreshTest, OnlyAFetchThenSaveCountsAsRefreshed) {
  struct Case {
    std::string name;
    std::function<void(ClassRegistry&, Calls&)> install;
    bool refreshed;
    Calls calls;
  };
  const Case cases[] = {
      {"class missing", [](ClassRegistry&, Calls&) {}, false, {}},
      {"not an NSObject kind",
       [](ClassRegistry& r, Calls& calls) {
         // A root class fails the subclass check before any lookup, so its working fetch and save
         // are never called.
         auto definition = ClassDefinition::rootClass(kClass);
         add(r, withSave(withFetch(definition, r, calls, kClass), calls));
       },
       false, {}},
      {"no fetch",
       [](ClassRegistry& r, Calls& calls) {
         ClassDefinition definition(kClass);
         add(r, withSave(definition, calls));
       },
       false, {}},
      {"fetch of another signature",
       [](ClassRegistry& r, Calls& calls) {
         ClassDefinition definition(kClass);
         // Same selector with an int32 result: the typed lookup finds nothing, so this fetch never
         // runs.
         definition.classMethod<std::int32_t()>(kFetch, [&calls] {
           calls.push_back("fetch");
           return 1;
         });
         add(r, withSave(definition, calls));
       },
       false, {}},
      {"fetch answers nothing",
       [](ClassRegistry& r, Calls& calls) {
         ClassDefinition definition(kClass);
         // The fetch runs and answers nothing; save exists but is never reached.
         add(r, withSave(withFetch(definition, r, calls, ""), calls));
       },
       false, {"fetch"}},
      {"fetched object not an NSObject kind",
       [](ClassRegistry& r, Calls& calls) {
         // Impostor is a root class that does have save, so the kind check on the fetched object,
         // not a missing method, is what stops the refresh.
         auto impostor = ClassDefinition::rootClass("Impostor");
         add(r, withSave(impostor, calls));
         ClassDefinition definition(kClass);
         add(r, withFetch(definition, r, calls, "Impostor"));
       },
       false, {"fetch"}},
      {"fetched object cannot save",
       [](ClassRegistry& r, Calls& calls) {
         // The fetch answers an instance of this same class, which has no save.
         ClassDefinition definition(kClass);
         add(r, withFetch(definition, r, calls, kClass));
       },
       false, {"fetch"}},
      {"save of another signature",
       [](ClassRegistry& r, Calls& calls) {
         ClassDefinition definition(kClass);
         // A save answering bool does not match the void() lookup, so it is never called.
         definition.instanceMethod<bool()>(kSave, [&calls](Object&) {
           calls.push_back("save");
           return true;
         });
         add(r, withFetch(definition, r, calls, kClass));
       },
       false, {"fetch"}},
      {"complete",
       [](ClassRegistry& r, Calls& calls) {
         // A definition with only a name passes both NSObject checks, as this case expects.
         ClassDefinition definition(kClass);
         add(r, withSave(withFetch(definition, r, calls, kClass), calls));
       },
       true, {"fetch", "save"}},
      {"methods inherited",
       [](ClassRegistry& r, Calls& calls) {
         // Both methods live on the base class; the refresh finds them through the derived class
         // and its instance just the same.
         ClassDefinition base("IconAppearanceBase");
         add(r, withSave(withFetch(base, r, calls, kClass), calls));
         add(r, ClassDefinition(kClass, "IconAppearanceBase"));
       },
       true, {"fetch", "save"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh registry per case, so no class from an earlier case is found.
    ClassRegistry registry;
    Calls calls;
    c.install(registry, calls);
    EXPECT_EQ(refreshIconAppearance(registry), c.refreshed);
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
}  // namespace korvo::icon_projection
