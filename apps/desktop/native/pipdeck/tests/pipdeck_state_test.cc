// What the script functions do once their arguments are read: the host start
// and its provider registry, the statuses, labels, layouts, hidden sessions,
// the menu, and the bitmap cards pushed from script.
#include <gtest/gtest.h>

#include <cstring>

#include "apps/desktop/native/pipdeck/korvo_browser_use_presentation_provider.h"
#include "apps/desktop/native/pipdeck/pipdeck_state.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/image/png_codec.h"

namespace korvo::pipdeck::testing {
namespace {

using Status = HostedPresentationStatus;
using Activity = std::vector<std::pair<std::string, bool>>;

// This is the resource id under which the state registers its own browser-use provider; in every
// valid case it is listed after the bundled ids.
constexpr char kBrowserUse[] = "korvo-browser-use-presentation-provider";

// A provider that counts its stops and remembers the sink it was made for.
class FakeProvider final : public KorvoHostedPresentationProvider {
 public:
  FakeProvider(std::string resourceID, std::string providerID)
      : resourceID_(std::move(resourceID)), providerID_(std::move(providerID)) {}

  // Only the first start of a stopped provider returns started; a repeat returns alreadyStarted
  // until stopProvider clears desired_.
  Status startProvider() override {
    if (desired_) return Status::alreadyStarted();
    desired_ = true;
    return Status::started();
  }
  // The status is "connecting" while started and "idle" otherwise, with the third field true in
  // both, and tests compare against these exact values.
  Status status() const override { return {desired_ ? "connecting" : "idle", {}, true}; }
  // Every call is counted, even on a provider that was never started, so the registry test can see
  // which providers a failed start stopped.
  void stopProvider() override {
    desired_ = false;
    ++stops;
  }
  std::string resourceID() const override { return resourceID_; }
  std::string providerID() const override { return providerID_; }

  int stops = 0;
  // The fixture's factory fills in sink, not the provider itself; tests use it to check which host
  // a provider was made for and whether that host still lives.
  std::weak_ptr<KorvoHostedPresentationProviderSink> sink;

 private:
  bool desired_ = false;
  std::string resourceID_, providerID_;
};

// The image is RGBA with every byte set to shade, so 64 by 48 gives 12288 bytes; widening to
// size_t before multiplying keeps width * height * 4 from overflowing 32 bits.
std::vector<std::uint8_t> pngOf(std::uint32_t width, std::uint32_t height, std::uint8_t shade = 0x80) {
  return *platform::encodePng({width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, shade)});
}

class PipdeckStateTest : public HostFixture {
 protected:
  // The factory hands each bundled provider the sink it is given and returns the current bundled
  // list, null entries included, so a test must set bundled before any start, and factoryCalls
  // counts how often a start rebuilds the list.
  PipdeckStateTest()
      : state([this](const std::shared_ptr<KorvoHostedPresentationProviderSink>& sink) {
              ++factoryCalls;
              HostedPresentationProviderList list;
              for (const auto& provider : bundled) {
                if (provider) provider->sink = sink;
                list.push_back(provider);
              }
              return list;
            },
            {[this](const std::string& session, bool active) { activity.emplace_back(session, active); },
             [this](const std::string& session, const std::string& scope, const std::string& presentation,
                    const std::string& turn, double x, double y) {
               actions.push_back({session, scope, presentation, turn, x, y});
             }},
            manual.loop) {
    // The fixture's own host is dropped, so tests reach only the host the state makes, through
    // state.host().
    host.reset();  // the state makes its own
  }

  static std::shared_ptr<FakeProvider> provider(std::string resourceID, std::string providerID) {
    return std::make_shared<FakeProvider>(std::move(resourceID), std::move(providerID));
  }

  BitmapPresentation bitmap(const std::string& presentation, std::uint32_t revision = 0,
                            std::uint32_t width = 64, std::uint32_t height = 48, const std::string& session = "S") {
    // The revision doubles as the pixel shade, so the displayed pixels reveal which revision a
    // card shows; every bitmap has turn "t1".
    return {presentation, session, "t1", pngOf(width, height, static_cast<std::uint8_t>(revision)), revision};
  }

  std::string bitmapKey(const std::string& presentation) const {
    // The attachment key of a browser-use bitmap, dereferenced directly, so these tests need
    // presentationKeyForProviderID to give a key for such ids.
    return *KorvoRemoteHostedPIPHost::presentationKeyForProviderID("browser-use", presentation);
  }

  PresentationLayoutUpdate layoutUpdate(const std::string& session, std::uint64_t handle) const {
    PresentationLayoutUpdate update;
    update.sessionID = session;
    update.viewport = {0, 0, 1200, 800};
    update.zoomFactor = 1;
    update.visible = true;
    // The 64-bit handle is copied byte for byte, as it lies in memory, into the update's handle
    // array.
    std::memcpy(update.ownerNativeHandle.data(), &handle, sizeof handle);
    return update;
  }

  std::vector<std::shared_ptr<FakeProvider>> bundled;
  int factoryCalls = 0;
  PipdeckState state;
};

TEST_F(PipdeckStateTest, TheRegistryTakesEveryValidProviderOrNone) {
  // Each case gives the bundled list, the start result, the resource ids left registered, and how
  // many times each listed provider was stopped; in every failing case nothing stays registered,
  // and only the first provider has been stopped, once.
  const struct {
    const char* name;
    std::vector<std::shared_ptr<FakeProvider>> list;
    Status status;
    std::vector<std::string> registered;
    std::vector<int> stops;  // of each provider of the list
  } cases[] = {
      {"no bundled provider", {}, Status::started(), {kBrowserUse}, {}},
      {"one", {provider("a-res", "a")}, Status::started(), {"a-res", kBrowserUse}, {0}},
      {"provider ids are not compared", {provider("a-res", "a"), provider("b-res", "a")}, Status::started(),
       {"a-res", "b-res", kBrowserUse}, {0, 0}},
      {"a resource id twice", {provider("a-res", "a"), provider("a-res", "b"), provider("c-res", "c")},
       Status::unavailable("invalid-provider-registry"), {}, {1, 0, 0}},
      {"no resource id", {provider("a-res", "a"), provider("", "b")}, Status::unavailable("invalid-provider-registry"),
       {}, {1, 0}},
      {"no provider id", {provider("a-res", "a"), provider("b-res", "")},
       Status::unavailable("invalid-provider-registry"), {}, {1, 0}},
      {"no provider at all", {provider("a-res", "a"), nullptr}, Status::unavailable("invalid-provider-registry"), {},
       {1}},
      // The browser-use provider is left out when its resource id is taken.
      {"the browser-use resource id taken", {provider(kBrowserUse, "other")}, Status::started(), {kBrowserUse}, {0}},
  };
  // One state serves all cases, and the stopHost at the end of each pass returns it to a stopped
  // state for the next case.
  for (const auto& c : cases) {
    bundled = c.list;
    EXPECT_EQ(state.EnsurePipdeckStarted(), c.status) << c.name;
    std::vector<std::string> registered;
    for (const auto& [resourceID, registeredProvider] : state.providers()) registered.push_back(resourceID);
    EXPECT_EQ(registered, c.registered) << c.name;
    // A host exists exactly when the start returned started.
    EXPECT_EQ(state.host() != nullptr, c.status == Status::started()) << c.name;
    for (std::size_t i = 0; i < c.stops.size(); ++i) {
      if (c.list[i]) {
        EXPECT_EQ(c.list[i]->stops, c.stops[i]) << c.name << " provider " << i;
      }
    }
    if (c.status != Status::started()) {
      // The host of a failed start is gone: its providers' sink with it.
      EXPECT_TRUE(c.list[0]->sink.expired()) << c.name;
    }
    state.stopHost();
  }
  // After the last stopHost no host remains, so the browser-use status is
  // unsupportedProviderStatus again, as it was before any start.
  EXPECT_EQ(state.getProviderStatus(kBrowserUse), unsupportedProviderStatus());
}

TEST_F(PipdeckStateTest, AFailedStartIsTriedAgainWhole) {
  bundled = {provider("a-res", "a"), provider("a-res", "b")};
  const Status invalid = Status::unavailable("invalid-provider-registry");
  EXPECT_EQ(state.EnsurePipdeckStarted(), invalid);
  // On a bad registry, starting the browser-use provider returns the same invalid status and runs
  // the factory again; factoryCalls of 2 shows each attempt rebuilds the whole list.
  EXPECT_EQ(state.startProvider(kBrowserUse), invalid);
  EXPECT_EQ(factoryCalls, 2);
  bundled.pop_back();
  // With the duplicate dropped, starting "a-res" brings up the host by itself.
  EXPECT_EQ(state.startProvider("a-res"), Status::started());
  // "connecting" is FakeProvider's own status, so the registered object is the bundled one and it
  // has been started.
  EXPECT_EQ(state.getProviderStatus("a-res"), (Status{"connecting", {}, true}));
  EXPECT_EQ(bundled[0]->sink.lock(), state.host());
}

TEST_F(PipdeckStateTest, StatusesFollowTheHostAndTheBrowserUseProvider) {
  const Status idle{"idle", {}, true};
  const Status connected{"connected", {}, true};
  const Status unsupported = Status::unavailable("unsupported-provider");
  // With no host running, this query returns unsupportedProviderStatus; the check on the next line
  // shows the query does not start anything.
  EXPECT_EQ(state.getProviderStatus(kBrowserUse), unsupportedProviderStatus());
  EXPECT_EQ(state.host(), nullptr);  // asking never starts the host
  EXPECT_EQ(state.startProvider(kBrowserUse), Status::started());
  ASSERT_NE(state.host(), nullptr);
  EXPECT_EQ(state.startProvider(kBrowserUse), Status::alreadyStarted());
  // Once started, the browser-use provider reports "connected", unlike a fake provider's
  // "connecting".
  EXPECT_EQ(state.getProviderStatus(kBrowserUse), connected);
  EXPECT_EQ(state.EnsurePipdeckStarted(), Status::alreadyStarted());
  // On a running host an unknown id gives unavailable("unsupported-provider") when started, but
  // unsupportedProviderStatus when its status is asked.
  EXPECT_EQ(state.startProvider("no-such-provider"), unsupported);
  EXPECT_EQ(state.getProviderStatus("no-such-provider"), unsupportedProviderStatus());
  state.stopProvider(kBrowserUse);
  EXPECT_EQ(state.getProviderStatus(kBrowserUse), idle);
  state.stopProvider("no-such-provider");

  state.stopHost();
  // A second stopHost on a state that is already stopped is accepted.
  state.stopHost();
  EXPECT_EQ(state.host(), nullptr);
  EXPECT_EQ(state.EnsurePipdeckStarted(), Status::started());
  // A restarted host has a fresh browser-use provider that stays idle until startProvider.
  EXPECT_EQ(state.getProviderStatus(kBrowserUse), idle);
}

TEST_F(PipdeckStateTest, StoppingTheBrowserUseProviderRemovesOnlyItsCards) {
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("b")));
  bool published = false;
  state.host()->publishPresentationForProviderID("computer-use", "c", "S", "",
                                                 KorvoHostedPresentationSurface::macOSRemoteLayerWithContextID(7), 100,
                                                 100, {}, [&](bool ok) { published = ok; });
  // The publish completes only when the manual loop is pumped, so published is checked after the
  // pump.
  manual.loop.pump();
  ASSERT_TRUE(published);
  state.stopProvider(kBrowserUse);
  // Stopping browser-use drops its bitmap card and leaves the card published under the other
  // provider id.
  ASSERT_EQ(state.host()->attachments.size(), 1u);
  EXPECT_EQ(state.host()->attachments.begin()->second->providerID, "computer-use");
}

TEST_F(PipdeckStateTest, StoppingTheHostStopsEveryProviderAndDropsTheHost) {
  bundled = {provider("a-res", "a")};
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("b")));
  const std::weak_ptr<KorvoRemoteHostedPIPHost> stopped = state.host();
  // Clearing activity first means only stopHost's reports remain: one, marking S inactive as its
  // only card goes.
  activity.clear();
  state.stopHost();
  EXPECT_EQ(bundled[0]->stops, 1);
  // The weak pointer has expired, so nothing holds a strong reference to the old host after
  // stopHost.
  EXPECT_TRUE(stopped.expired());
  EXPECT_TRUE(state.providers().empty());
  EXPECT_EQ(activity, (Activity{{"S", false}}));
  // Once stopped, pushing or removing a bitmap fails rather than bringing the host back.
  EXPECT_FALSE(state.upsertBitmapPresentation(bitmap("b")));
  EXPECT_FALSE(state.removeBitmapPresentation("b"));
}

TEST_F(PipdeckStateTest, BitmapsNeedTheBrowserUseProviderStarted) {
  EXPECT_FALSE(state.upsertBitmapPresentation(bitmap("b")));
  ASSERT_EQ(state.EnsurePipdeckStarted(), Status::started());
  // A running host is not enough: a bitmap also needs the browser-use provider started, and a
  // refused push makes no panel.
  EXPECT_FALSE(state.upsertBitmapPresentation(bitmap("b")));
  EXPECT_EQ(state.host()->panel, nullptr);
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  EXPECT_TRUE(state.upsertBitmapPresentation(bitmap("b")));
  // A picture that does not decode, or is too large, makes no card.
  auto damaged = bitmap("d");
  // Cutting the PNG down to 40 bytes leaves data that does not decode.
  damaged.bitmap.resize(40);
  EXPECT_FALSE(state.upsertBitmapPresentation(damaged));
  // An image 7681 pixels wide and 1 high is refused for its size alone.
  EXPECT_FALSE(state.upsertBitmapPresentation(bitmap("w", 0, 7681, 1)));
  EXPECT_EQ(state.host()->attachments.size(), 1u);
}

TEST_F(PipdeckStateTest, RevisionsMoveForwardAndTheRefusedPictureStays) {
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  const auto shownShade = [&] {
    // The card's first pixel byte is the shade pngOf wrote, which is the revision of the picture
    // shown.
    const auto& card = dynamic_cast<KorvoHostedBitmapAttachment&>(*state.host()->attachments.at(bitmapKey("p")));
    return card.contentsLayer->contents()->pixels[0];
  };
  const struct {
    std::uint32_t revision;
    bool accepted;
    std::uint8_t shown;
  } steps[] = {{5, true, 5}, {3, false, 5}, {0, true, 0}, {1, true, 1}, {1, false, 1}};
  for (const auto& step : steps) {
    EXPECT_EQ(state.upsertBitmapPresentation(bitmap("p", step.revision)), step.accepted) << step.revision;
    EXPECT_EQ(shownShade(), step.shown) << step.revision;
  }
}

TEST_F(PipdeckStateTest, ANewPushGoesInFrontAndARefreshKeepsItsPlace) {
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("a")));
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("b")));
  EXPECT_EQ(state.host()->presentationOrder, (std::vector<std::string>{bitmapKey("a"), bitmapKey("b")}));
  // A refresh with a new size and session: resized, moved, no activity report.
  activity.clear();
  // This refresh of "a" gives it revision 1, a 1000 by 2000 picture, and session T.
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("a", 1, 1000, 2000, "T")));
  EXPECT_EQ(state.host()->presentationOrder, (std::vector<std::string>{bitmapKey("a"), bitmapKey("b")}));
  const auto& card = *state.host()->attachments.at(bitmapKey("a"));
  // The card keeps the picture's 1:2 shape: 1000 by 2000 is shown at 140 by 280.
  EXPECT_EQ(card.displaySize, Size(140, 280));
  EXPECT_EQ(card.sessionID, "T");
  // Moving an existing card to session T produces no activity report.
  EXPECT_TRUE(activity.empty());
}

TEST_F(PipdeckStateTest, RemovingTheLastCardOrdersThePanelOut) {
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("a")));
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("b")));
  // The owner's real native handle makes the layout apply, so the panel is shown.
  state.updatePresentationLayout(layoutUpdate("S", owner->contentView()->nativeHandle()));
  ASSERT_TRUE(state.host()->panel->isVisible());
  activity.clear();
  // Removing an id that was never pushed returns false and changes nothing.
  EXPECT_FALSE(state.removeBitmapPresentation("never-pushed"));
  EXPECT_TRUE(state.removeBitmapPresentation("a"));
  EXPECT_TRUE(state.host()->panel->isVisible());
  EXPECT_TRUE(state.removeBitmapPresentation("b"));
  EXPECT_FALSE(state.removeBitmapPresentation("b"));
  EXPECT_FALSE(state.host()->panel->isVisible());
  // Only the removal of the last card reports S as inactive.
  EXPECT_EQ(activity, (Activity{{"S", false}}));
  // The panel is ordered out but stays a child of the owner.
  EXPECT_EQ(state.host()->panel->parentWindow(), owner.get());
}

TEST_F(PipdeckStateTest, LabelsChangeOnlyOnARunningHostAndOnlyToText) {
  HostLabels labels;
  labels.closeTurnLabel = "Close";
  // Labels set before the host starts are ignored; the started host has its default label.
  state.configureHost(labels);
  ASSERT_EQ(state.EnsurePipdeckStarted(), Status::started());
  EXPECT_EQ(state.host()->closeTurnLabel, "Hide picture-in-picture for this turn");
  // The fields run close turn, more, hide, current session and all sessions; an empty string and
  // nullopt both keep the default.
  state.configureHost({"Fermer", "", "Masquer", std::nullopt, "Tout masquer"});
  const auto& started = *state.host();
  EXPECT_EQ(started.closeTurnLabel, "Fermer");
  EXPECT_EQ(started.moreLabel, "More picture-in-picture options");
  EXPECT_EQ(started.hideLabel, "Masquer");
  EXPECT_EQ(started.hideCurrentSessionLabel, "Hide picture-in-picture in this session");
  EXPECT_EQ(started.hideAllSessionsLabel, "Tout masquer");
}

TEST_F(PipdeckStateTest, ALayoutNeedsARunningHostAndALiveOwnerView) {
  const std::uint64_t handle = owner->contentView()->nativeHandle();
  state.updatePresentationLayout(layoutUpdate("S", handle));
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("a")));
  // 0, a handle eight past the real one, and the bitwise complement match no live view, so no
  // layout is stored and the panel stays hidden.
  for (const std::uint64_t unknown : {std::uint64_t{0}, handle + 8, ~handle}) {
    state.updatePresentationLayout(layoutUpdate("S", unknown));
  }
  EXPECT_TRUE(state.host()->presentationLayouts.empty());
  EXPECT_FALSE(state.host()->panel->isVisible());

  auto update = layoutUpdate("S", handle);
  // A hidden turn other than the card's turn "t1" leaves the panel shown.
  update.hiddenTurnID = "t0";
  state.updatePresentationLayout(update);
  EXPECT_EQ(state.host()->presentationLayouts.at("S")->hiddenTurnID, "t0");
  EXPECT_TRUE(state.host()->panel->isVisible());
  update.hiddenTurnID = "t1";  // the card's turn
  state.updatePresentationLayout(update);
  // Hiding the card's turn takes effect only after the fixture's clock moves forward by one.
  advance(1);
  EXPECT_FALSE(state.host()->panel->isVisible());

  // Clearing S removes its layout and leaves no active session.
  state.clearPresentationLayout("S");
  EXPECT_TRUE(state.host()->presentationLayouts.empty());
  EXPECT_EQ(state.host()->activeSessionID, "");
}

TEST_F(PipdeckStateTest, HidingTheActiveSessionHidesThePanel) {
  // On a stopped state the call does nothing, and the check after the start confirms no hidden
  // session was kept.
  state.setSessionHidden("S", true);  // stopped: nothing to remember
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  EXPECT_TRUE(state.host()->hiddenSessionIDs.empty());
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("a")));
  state.updatePresentationLayout(layoutUpdate("S", owner->contentView()->nativeHandle()));
  state.setSessionHidden("S", true);
  advance(1);
  EXPECT_FALSE(state.host()->panel->isVisible());
  state.setSessionHidden("S", false);
  // Showing the session again makes the panel visible at once, without advancing, and empties the
  // hidden set.
  EXPECT_TRUE(state.host()->panel->isVisible());
  EXPECT_TRUE(state.host()->hiddenSessionIDs.empty());
}

TEST_F(PipdeckStateTest, TheMenuFollowsTheActiveSessionAndIsDismissedWhileTheStackMoves) {
  ASSERT_EQ(state.startProvider(kBrowserUse), Status::started());
  ASSERT_TRUE(state.upsertBitmapPresentation(bitmap("a")));
  auto update = layoutUpdate("S", owner->contentView()->nativeHandle());
  state.updatePresentationLayout(update);
  const auto& view = state.host()->contentView;

  // Opening the menu for a session that is not active is ignored.
  state.setMenuOpen("other", true);
  EXPECT_FALSE(view->menuOpen);
  state.setMenuOpen("S", true);
  EXPECT_TRUE(view->menuOpen);
  state.setMenuOpen("S", false);
  EXPECT_FALSE(view->menuOpen);
  EXPECT_TRUE(actions.empty());

  // A new viewport springs the visible panel: hover is suppressed meanwhile.
  update.viewport = {0, 0, 1000, 700};
  // A new viewport on the visible panel starts a move of the stack, and hover is suppressed while
  // it lasts.
  state.updatePresentationLayout(update);
  ASSERT_TRUE(view->isHoverSuppressed());
  view->menuOpen = true;
  // During the move, closing the menu just closes it and reports no action.
  state.setMenuOpen("S", false);
  EXPECT_FALSE(view->menuOpen);
  EXPECT_TRUE(actions.empty());
  // During the move, an open request is refused and the host reports a dismissMenu action for S,
  // with empty presentation and turn and zero coordinates.
  state.setMenuOpen("S", true);
  EXPECT_FALSE(view->menuOpen);
  EXPECT_EQ(actions, (std::vector<HostAction>{{"S", "dismissMenu", "", "", 0, 0}}));
}

}  // namespace
}  // namespace korvo::pipdeck::testing
