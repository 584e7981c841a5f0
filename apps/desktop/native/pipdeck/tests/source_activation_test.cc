// A click on the front card of the computer-use provider brings the
// application drawing it forward, and only when the process the card names
// is a running computer-use application.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_attachment.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "common/testing/child_process.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"
#include "platform/workspace/application_registration.h"
#include "platform/workspace/running_application.h"

namespace korvo::pipdeck::testing {
namespace {

using platform::EventType;

// Each test starts with one computer-use card, published for session S and laid out in a 1200 by
// 800 viewport, with its presentation key stored for clicks.
class SourceActivationTest : public HostFixture {
 protected:
  // The publish answer arrives through the callback, so it is checked only after the manual loop
  // has been pumped.
  void SetUp() override {
    bool published = false;
    host->publishPresentationForProviderID("computer-use", "p", "S", "t1",
                                           KorvoHostedPresentationSurface::macOSRemoteLayerWithContextID(7), 1920,
                                           1080, {}, [&](bool answer) { published = answer; });
    manual.loop.pump();
    ASSERT_TRUE(published);
    layOut("S", {0, 0, 1200, 800});
    advance(1);
    // The key is dereferenced without a check, so this relies on the publish above having created
    // the presentation.
    key = *KorvoRemoteHostedPIPHost::presentationKeyForProviderID("computer-use", "p");
  }

  // A click on the card after it names `processIdentifier` as its source.
  void clickCardOf(pid_t processIdentifier) {
    // The source process is set straight on the attachment. A reference dynamic_cast throws
    // std::bad_cast if the attachment is of another type.
    dynamic_cast<KorvoRemoteHostedPIPAttachment&>(*host->attachments.at(key)).sourceProcessIdentifier =
        processIdentifier;
    const Point centre = screenFrameOf(key).center();
    // A down at the card's centre and an up 0.05 s later make one click.
    play({{EventType::kLeftMouseDown, centre, 0}, {EventType::kLeftMouseUp, centre, 0.05}});
  }

  std::string key;
};

// Each case starts from fresh user directories and a reset window server, with events delivered on
// the manual loop. The case registers this process under the given identifier and then clicks a
// card naming this process. Only the two computer-use identifiers bring it forward, with all its
// windows, and yield activation to it. Otherwise the yield target stays 0.
TEST_F(SourceActivationTest, OnlyARunningComputerUseApplicationIsBroughtForward) {
  const struct {
    const char* registeredAs;  // this process's registration; none when null
    bool activated;
  } cases[] = {{"com.korvo.computeruse", true},
               {"com.korvo.computeruse.dev", true},
               {"com.example.editor", false},
               {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registeredAs != nullptr ? c.registeredAs : "unregistered");
    platform::testing::IsolatedUserDirs dirs;
    platform::testing::resetWindowServer();
    platform::testing::deliverEventsOn(manual.loop, manual.clock);
    std::optional<platform::ApplicationRegistration> registration;
    if (c.registeredAs != nullptr) {
      auto made = platform::ApplicationRegistration::registerCurrentProcess(c.registeredAs);
      ASSERT_TRUE(made);
      // The registration is held until the end of the iteration, so it is still in force during
      // the click.
      registration.emplace(std::move(*made));
    }
    clickCardOf(::getpid());
    const auto front = platform::frontmostActivation();
    EXPECT_EQ(front.has_value(), c.activated);
    if (front) {
      EXPECT_EQ(front->application.processIdentifier(), ::getpid());
      EXPECT_EQ(front->options, platform::kActivateAllWindows);
    }
    EXPECT_EQ(platform::Application::shared().activationYieldedTo(), c.activated ? ::getpid() : 0);
    EXPECT_TRUE(actions.empty());  // nothing for the script side
  }
}

// This process is registered as computer-use, yet pid 0, pid -1 and the pid of a child that has
// exited and been waited for each activate nothing.
TEST_F(SourceActivationTest, ACardWithoutALiveSourceActivatesNothing) {
  platform::testing::IsolatedUserDirs dirs;
  auto registration = platform::ApplicationRegistration::registerCurrentProcess("com.korvo.computeruse");
  ASSERT_TRUE(registration);
  korvo::testing::ChildProcess ended("/bin/true", {});
  const pid_t gone = ended.pid();
  ended.wait();
  for (const pid_t source : {0, -1, gone}) {
    clickCardOf(source);
    EXPECT_FALSE(platform::frontmostActivation().has_value()) << source;
    EXPECT_EQ(platform::Application::shared().activationYieldedTo(), 0) << source;
  }
}

}  // namespace
}  // namespace korvo::pipdeck::testing
