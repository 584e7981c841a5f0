/*
 * Checks Transaction through the layers it governs. An animatable change counts as an implicit
 * animation only when it changes a value, the layer is in a tree and not suppressed, and actions
 * are enabled. Layout from a size change waits for the outermost commit and runs under its
 * settings. Flush lays out pending layers and then calls the flush observers. The counters are
 * process-wide, so each check compares against a value read before.
 */
#include "platform/layer_tree/transaction.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/layer_tree/layer.h"
#include "platform/layer_tree/shape_layer.h"
#include "platform/layer_tree/testing/layer_tree_testing.h"

namespace korvo::platform {
namespace {

using testing::implicitAnimationCount;

// A layer in a tree, where a change may animate.
struct Attached {
  std::shared_ptr<Layer> root = std::make_shared<Layer>();
  std::shared_ptr<ShapeLayer> layer = std::make_shared<ShapeLayer>();
  // Gives the layer a superlayer; changes to a layer outside a tree never count.
  Attached() { root->addSublayer(layer); }
};

TEST(Transaction, ChangesOutsideDisabledActionsCountAsImplicitAnimations) {
  Attached tree;
  const auto before = implicitAnimationCount();
  // The opacity and stroke color changes count as two; the repeated opacity counts as none.
  tree.layer->setOpacity(0.5f);
  tree.layer->setStrokeColor(Color::white(1));
  tree.layer->setOpacity(0.5f);  // no change, no animation
  EXPECT_EQ(implicitAnimationCount() - before, 2u);

  {
    // ScopedTransaction disables actions by default, so neither change counts.
    ScopedTransaction quiet;
    tree.layer->setOpacity(0.1f);
    tree.layer->setFrame({1, 2, 3, 4});
    {
      // A nested transaction keeps the outer one's setting unless told otherwise.
      Transaction::begin();
      // begin copies the enclosing transaction's disabled setting, so this change counts nothing
      // either.
      tree.layer->setZPosition(3);
      Transaction::commit();
    }
  }
  EXPECT_EQ(implicitAnimationCount() - before, 2u);

  {
    // Passing false enables actions, so this change counts: 2 becomes 3.
    ScopedTransaction loud(false);
    tree.layer->setZPosition(4);
  }
  EXPECT_EQ(implicitAnimationCount() - before, 3u);
}

TEST(Transaction, LayersOutsideATreeAndViewBackingLayersNeverAnimate) {
  const auto before = implicitAnimationCount();
  auto loose = std::make_shared<Layer>();
  // The layer has no superlayer, so nothing counts.
  loose->setOpacity(0.2f);
  Attached tree;
  tree.layer->setImplicitAnimationsSuppressed(true);
  tree.layer->setOpacity(0.2f);
  EXPECT_EQ(implicitAnimationCount(), before);
}

class PathLayer : public ShapeLayer {
 protected:
  // Sets the path from the bounds, so the path records whether and when layout ran.
  void layoutSublayers() override { setPath(Path::roundedRect(bounds(), 2, 2)); }
};

TEST(Transaction, LayoutWaitsForTheOutermostCommitAndRunsUnderItsSettings) {
  Attached tree;
  auto layer = std::make_shared<PathLayer>();
  tree.root->addSublayer(layer);
  const auto before = implicitAnimationCount();
  const auto commits = testing::transactionCommitCount();
  {
    ScopedTransaction outer;
    {
      ScopedTransaction inner;
      // The size changes inside the inner transaction; its commit is not the outermost, so layout
      // waits.
      layer->setFrame({0, 0, 20, 10});
    }
    EXPECT_EQ(layer->path(), std::nullopt);
  }
  // The outer commit ran the layout, and under the outer transaction's disabled actions the path
  // change counted nothing.
  EXPECT_EQ(layer->path(), Path::roundedRect({0, 0, 20, 10}, 2, 2));
  EXPECT_EQ(implicitAnimationCount(), before);
  // Both the inner and the outer commit count.
  EXPECT_EQ(testing::transactionCommitCount() - commits, 2u);

  // With no open transaction, commit returns before it counts.
  Transaction::commit();  // without a begin: nothing
  EXPECT_EQ(testing::transactionCommitCount() - commits, 2u);
}

TEST(Transaction, FlushLaysOutPendingLayersAndCounts) {
  // The layer is in no tree, yet its layout is still deferred because a transaction is open.
  auto layer = std::make_shared<PathLayer>();
  const auto flushes = testing::transactionFlushCount();
  Transaction::begin();
  layer->setFrame({0, 0, 5, 5});
  // Flush lays out the pending layer even though the transaction is still open.
  Transaction::flush();
  EXPECT_EQ(layer->path(), Path::roundedRect({0, 0, 5, 5}, 2, 2));
  Transaction::commit();
  EXPECT_EQ(testing::transactionFlushCount() - flushes, 1u);
  // Once the transaction is committed, no transaction is open, so actions read as enabled.
  EXPECT_FALSE(Transaction::disableActions());
}

TEST(Transaction, FlushObserversSeeTheLaidOutLayersUntilRemoved) {
  auto layer = std::make_shared<PathLayer>();
  std::vector<std::optional<Path>> seen;
  const auto id = Transaction::addFlushObserver([&] { seen.push_back(layer->path()); });
  Transaction::begin();
  layer->setFrame({0, 0, 5, 5});
  // This outermost commit lays out the layer but calls no observer.
  Transaction::commit();
  EXPECT_TRUE(seen.empty());  // a commit alone is no flush
  Transaction::flush();
  Transaction::removeFlushObserver(id);
  // After removal, this flush adds nothing, so the list holds the single path seen at the first
  // flush.
  Transaction::flush();
  EXPECT_EQ(seen, (std::vector<std::optional<Path>>{Path::roundedRect({0, 0, 5, 5}, 2, 2)}));
}

}  // namespace
}  // namespace korvo::platform
