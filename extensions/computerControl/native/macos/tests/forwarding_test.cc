// The host protocol as the app calls it: every call goes to the sink under
// "computer-use" with its arguments in order and the app's reply, which is
// answered exactly once; what the sink cannot take is answered false at once.
#include <gtest/gtest.h>

#include <limits>

#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "extensions/computerControl/native/macos/korvo_computer_use_presentation_provider.h"
#include "extensions/computerControl/native/macos/tests/recording_sink.h"
#include "extensions/computerControl/native/macos/tests/scripted_rendezvous.h"

namespace korvo::computer_control::testing {
namespace {

using Provider = KorvoComputerUsePresentationProvider;
using Call = std::function<void(KorvoRemoteHostedPIPHostXPCProtocol&, KorvoRemoteHostedPIPHostXPCProtocol::Reply)>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every answer a reply got.
struct Answers {
  std::vector<bool> values;
  KorvoRemoteHostedPIPHostXPCProtocol::Reply reply() {
    return [this](bool value) { values.push_back(value); };
  }
};

struct Forwarded {
  const char* name;
  Call call;
  const char* sinkCall;  // null: the sink hears nothing
};

const Forwarded kForwarded[] = {
    {"publish", [](auto& p, auto r) { p.publishPresentationWithID("p1", "thread-7", "turn-2", 77, 1920, 1080, r); },
     "publish computer-use p1 thread-7 turn-2 remote:77 1920 1080"},
    {"source process", [](auto& p, auto r) { p.setSourceProcessIdentifier(4242, "p1", r); },
     "setSourceProcessIdentifier 4242 computer-use p1"},
    {"prepare",
     [](auto& p, auto r) { p.prepareOperationWithPresentationID("p1", 9, "replace", 78, 800, 600, {1, 2, 3}, r); },
     "prepare computer-use p1 9 replace remote:78 800 600 3"},
    {"complete", [](auto& p, auto r) { p.completeOperationWithPresentationID("p1", 9, r); },
     "complete computer-use p1 9"},
    {"will end", [](auto& p, auto r) { p.willEndStreamWithPresentationID("p1", r); }, "willEnd computer-use p1"},
    {"invalidate", [](auto& p, auto r) { p.invalidatePresentationWithID("p1", r); }, "invalidate computer-use p1"},
    {"interaction", [](auto& p, auto r) { p.noteInteractionWithPresentationID("p1", r); },
     "noteInteraction computer-use p1"},
};

class ForwardingTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<Provider> provider =
      Provider::initWithSink(sink, std::make_shared<ScriptedRendezvous>());
};

TEST_F(ForwardingTest, EveryCallReachesTheSinkWithItsArgumentsAndOneAnswer) {
  for (const bool sinkAnswer : {true, false}) {
    sink->answer = sinkAnswer;
    for (const auto& forwarded : kForwarded) {
      Answers answers;
      const auto before = sink->calls().size();
      forwarded.call(*provider, answers.reply());
      ASSERT_EQ(sink->calls().size(), before + 1) << forwarded.name;
      EXPECT_EQ(sink->calls().back(), forwarded.sinkCall) << forwarded.name;
      EXPECT_EQ(answers.values, std::vector<bool>{sinkAnswer}) << forwarded.name;
    }
  }
}

TEST_F(ForwardingTest, TheCursorLocationIsAnsweredTrueAndGoesNowhere) {
  for (const auto& [x, y, active] : {std::tuple{10.0, 20.0, true}, std::tuple{kNaN, -kInf, false}}) {
    Answers answers;
    provider->setComputerUseCursorLocationWithX(x, y, active, answers.reply());
    EXPECT_EQ(answers.values, std::vector<bool>{true});
  }
  EXPECT_TRUE(sink->calls().empty());
}

TEST_F(ForwardingTest, SizesThatAreNotFiniteAreRefusedBeforeTheSink) {
  const Call cases[] = {
      [](auto& p, auto r) { p.publishPresentationWithID("p1", "t", "", 7, kInf, 100, r); },
      [](auto& p, auto r) { p.publishPresentationWithID("p1", "t", "", 7, 100, kNaN, r); },
      [](auto& p, auto r) { p.prepareOperationWithPresentationID("p1", 1, "resize", 7, -kInf, 100, {}, r); },
      [](auto& p, auto r) { p.prepareOperationWithPresentationID("p1", 1, "resize", 7, 100, kNaN, {}, r); },
  };
  for (const auto& call : cases) {
    Answers answers;
    call(*provider, answers.reply());
    EXPECT_EQ(answers.values, std::vector<bool>{false});
  }
  EXPECT_TRUE(sink->calls().empty());
}

TEST_F(ForwardingTest, WithTheHostGoneEveryCallIsAnsweredFalseOnce) {
  sink.reset();
  for (const auto& forwarded : kForwarded) {
    Answers answers;
    forwarded.call(*provider, answers.reply());
    EXPECT_EQ(answers.values, std::vector<bool>{false}) << forwarded.name;
  }
}

// The real host behind the provider.
class ForwardingToTheHostTest : public pipdeck::testing::HostFixture {};

TEST_F(ForwardingToTheHostTest, APublishShowsACardWhoseSessionIsTheThreadID) {
  const auto provider = Provider::initWithSink(host, std::make_shared<ScriptedRendezvous>(), manual.loop);
  Answers answers;
  provider->publishPresentationWithID("p1", "thread-7", "turn-2", 77, 1920, 1080, answers.reply());
  manual.loop.pump();
  EXPECT_EQ(answers.values, std::vector<bool>{true});
  const auto key = *pipdeck::KorvoRemoteHostedPIPHost::presentationKeyForProviderID("computer-use", "p1");
  ASSERT_TRUE(host->attachments.contains(key));
  const auto& card = *host->attachments.at(key);
  EXPECT_EQ(card.sessionID, "thread-7");
  EXPECT_EQ(card.turnID, "turn-2");
  EXPECT_EQ(card.providerID, "computer-use");

  // A stop takes the provider's cards, and only those.
  addCard("tab-1", "thread-7", {100, 60});
  provider->startProvider();
  provider->stopProvider();
  EXPECT_FALSE(host->attachments.contains(key));
  EXPECT_EQ(host->attachments.size(), 1u);
}

}  // namespace
}  // namespace korvo::computer_control::testing
