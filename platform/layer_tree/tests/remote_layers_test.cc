/*
 * Checks layer hosting across contexts, with both classes looked up by name in the class registry.
 * A context made with a nonzero connection gets a distinct nonzero id and a root layer. A host
 * given that id shows the context's current layer, and shows nothing once that layer is cleared or
 * the context is gone. RemoteLayerClassOverride hides a whole class, or one of its selectors, for
 * the life of its scope.
 */
#include "platform/layer_tree/remote_layers.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/class_registry/class_registry.h"
#include "platform/layer_tree/remote_layer_selectors.h"
#include "platform/layer_tree/testing/layer_tree_testing.h"

namespace korvo::platform {
namespace {

// The nonzero default connection yields a context; connection 0 yields none.
ObjectRef makeContext(std::uint32_t connection = 7) {
  const ClassRef cls = lookUpClass("CAContext");
  if (!cls) return nullptr;
  // The factory is empty when the class does not respond to the selector, and then no context is
  // made.
  const auto factory = cls->classMethod<ContextWithConnectionSelector>("contextWithCGSConnection:options:");
  return factory ? factory(connection, {}) : nullptr;
}

std::shared_ptr<LayerHost> makeHost() {
  const ClassRef cls = lookUpClass("CALayerHost");
  // Null when the class is hidden, or when its instance is not a LayerHost.
  return cls ? std::dynamic_pointer_cast<LayerHost>(cls->makeInstance()) : nullptr;
}

TEST(RemoteLayers, AHostShowsTheLayerOfTheContextWhoseIdItHolds) {
  const ObjectRef context = makeContext();
  ASSERT_NE(context, nullptr);
  const std::uint32_t id = context->method<ContextIdSelector>("contextId")();
  EXPECT_NE(id, 0u);
  auto root = std::make_shared<Layer>();
  context->method<SetLayerSelector>("setLayer:")(root);

  const auto host = makeHost();
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->respondsToSelector("setContextId:"));
  host->method<SetContextIdSelector>("setContextId:")(id);
  // The host resolves the id to the context's layer.
  EXPECT_EQ(host->hostedLayer(), root);
  EXPECT_EQ(host->method<ContextIdSelector>("contextId")(), id);

  context->method<SetLayerSelector>("setLayer:")(nullptr);
  // The host follows the context's current layer rather than keeping the one it saw at
  // setContextId.
  EXPECT_EQ(host->hostedLayer(), nullptr);
}

TEST(RemoteLayers, UnknownOrEndedContextsShowNothing) {
  const auto host = makeHost();
  ASSERT_NE(host, nullptr);
  std::uint32_t id = 0;
  {
    const ObjectRef context = makeContext();
    id = context->method<ContextIdSelector>("contextId")();
    context->method<SetLayerSelector>("setLayer:")(std::make_shared<Layer>());
    host->setContextId(id);
    EXPECT_NE(host->hostedLayer(), nullptr);
  }
  // The block held the only reference to the context, so the id now names no live context.
  EXPECT_EQ(host->hostedLayer(), nullptr);
  // Id 0 never names a context.
  host->setContextId(0);
  EXPECT_EQ(host->hostedLayer(), nullptr);
}

TEST(RemoteLayers, ContextIdsAreDistinctAndNeedAConnection) {
  std::vector<ObjectRef> contexts;
  std::set<std::uint32_t> ids;
  // All 50 contexts stay alive in the vector, so the check is that live contexts never share an
  // id.
  for (int i = 0; i < 50; ++i) {
    contexts.push_back(makeContext());
    ids.insert(contexts.back()->method<ContextIdSelector>("contextId")());
  }
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_FALSE(ids.contains(0));
  EXPECT_EQ(makeContext(0), nullptr);
}

TEST(RemoteLayers, ATestCanTakeAClassOrASelectorAwayForAWhile) {
  {
    // The class is hidden only while the override lives; the next check shows it back.
    testing::RemoteLayerClassOverride noHost("CALayerHost");
    EXPECT_EQ(lookUpClass("CALayerHost"), nullptr);
  }
  EXPECT_NE(makeHost(), nullptr);
  {
    // The class stays registered but loses just the factory selector, so makeContext yields null.
    testing::RemoteLayerClassOverride noFactory("CAContext", "contextWithCGSConnection:options:");
    ASSERT_NE(lookUpClass("CAContext"), nullptr);
    EXPECT_FALSE(lookUpClass("CAContext")->respondsToSelector("contextWithCGSConnection:options:"));
    EXPECT_EQ(makeContext(), nullptr);
  }
  {
    testing::RemoteLayerClassOverride noSetter("CALayerHost", "setContextId:");
    // Hiding a selector also hides it from new instances.
    EXPECT_FALSE(makeHost()->respondsToSelector("setContextId:"));
  }
  EXPECT_TRUE(makeHost()->respondsToSelector("setContextId:"));
  EXPECT_NE(makeContext(), nullptr);
}

}  // namespace
}  // namespace korvo::platform
