// The presentation host: the one object that owns everything on screen (the
// panel, its content view, the cards by presentation key, their order, the
// per-session layouts, hidden and active sessions and all animation state),
// and lays the active session's cards out in a corner of its web viewport.
// Its behaviour is spread over one file per concern (model, cards, panel,
// sink operations, bitmap cards, stack layout, layout application, the
// motion timer, card snap, panel spring, follower motion, card gestures).
// Main thread only: every method runs on the loop it was made for, except the
// sink operations, which providers call from any thread and which hop to that
// loop themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "apps/desktop/native/pipdeck/korvo_hosted_pip_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_layout.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_panel.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider_sink.h"
#include "apps/desktop/native/pipdeck/korvo_pip_follower_motion_model.h"
#include "apps/desktop/native/pipdeck/korvo_pip_snap_trajectory.h"
#include "apps/desktop/native/pipdeck/korvo_pip_stack_layout.h"
#include "apps/desktop/native/pipdeck/presentation_order.h"
#include "apps/desktop/native/pipdeck/session_card_index.h"
#include "platform/geometry/geometry.h"
#include "platform/graphics/image.h"
#include "platform/runloop/run_loop.h"
#include "platform/window_server/view.h"

namespace korvo::pipdeck {

class KorvoPIPContentView;

// What the host reports to the script side, through its channels.
struct HostReports {
  // A session got its first active card (true) or lost its last (false).
  std::function<void(const std::string& sessionID, bool active)> emitPresentationActivity;
  // A card action: session, scope, presentation id, turn id, and for a menu
  // its anchor in screen coordinates with a top-left origin.
  std::function<void(const std::string& sessionID, const std::string& scope,
                     const std::string& presentationID, const std::string& turnID, double x,
                     double y)>
      emitHostAction;
};

class KorvoRemoteHostedPIPHost final : public KorvoHostedPresentationProviderSink,
                                       public std::enable_shared_from_this<KorvoRemoteHostedPIPHost> {
 public:
  using LayoutRecord = std::shared_ptr<KorvoHostedPresentationLayout>;

  // No panel yet: the first card makes it.
  static std::shared_ptr<KorvoRemoteHostedPIPHost> create(
      platform::RunLoop& loop = platform::RunLoop::main(), HostReports reports = {});
  ~KorvoRemoteHostedPIPHost() override;
  KorvoRemoteHostedPIPHost(const KorvoRemoteHostedPIPHost&) = delete;
  KorvoRemoteHostedPIPHost& operator=(const KorvoRemoteHostedPIPHost&) = delete;

  platform::RunLoop& loop() const { return loop_; }
  // The media time of the host's loop, which every animation is timed by.
  double now() const;

  // --- The model --------------------------------------------------------

  static std::optional<std::string> presentationKeyForProviderID(std::string_view providerID,
                                                                 std::string_view presentationID);
  // The card size for a source of w x h: at most 280 pt high and
  // maxDisplaySize wide, aspect kept, each side at least 1; 180 x 120 for a
  // source without a finite positive size.
  platform::Rect displayFrameForWidth(double width, double height) const;
  // Keys of the cards that may show, back to front, of every session.
  std::vector<std::string> visiblePresentationIDs() const;
  bool hasVisiblePresentationForSessionID(const std::string& sessionID) const;
  // Reports sessions that stopped having an active card, then those that
  // started; remembered even when nobody listens.
  void emitPresentationActivityChanges();
  // The host keeps track of each session's cards as they come, change and
  // go, so that a change costs the same however many cards it leaves alone.
  // Its own operations tell it; code that puts a card under `key` or takes
  // it away, changes a stored card's session, turn or presentationActive, or
  // moves `key` into or out of presentationOrder by hand must call this
  // after.
  void noteCardChanged(const std::string& key);
  // How many cards the host's walks over its cards have looked at so far:
  // what a change cost in cards, for tests and benchmarks that check it does
  // not grow with the cards the change leaves alone.
  std::uint64_t cardsWalked() const { return presentationOrder.keysWalked() + storedCardsWalked_; }
  // Removes every card and layout and drops the panel. Sink work queued
  // before it no longer acts on this host.
  void stopHost();

  // --- Sink operations (any thread; the work runs on the host's loop) ---

  void publishPresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                        const std::string& sessionID, const std::string& turnID,
                                        KorvoHostedPresentationSurface surface, double width, double height,
                                        StillCurrent stillCurrent, Reply reply) override;
  void setSourceProcessIdentifier(std::int32_t processIdentifier, const std::string& providerID,
                                  const std::string& presentationID, StillCurrent stillCurrent, Reply reply) override;
  void prepareOperationForProviderID(const std::string& providerID, const std::string& presentationID,
                                     std::uint64_t operationID, const std::string& kind,
                                     KorvoHostedPresentationSurface surface, double width, double height,
                                     std::vector<std::uint8_t> fencePayload, StillCurrent stillCurrent,
                                     Reply reply) override;
  void completeOperationForProviderID(const std::string& providerID, const std::string& presentationID,
                                      std::uint64_t operationID, StillCurrent stillCurrent, Reply reply) override;
  void willEndPresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                        StillCurrent stillCurrent, Reply reply) override;
  void invalidatePresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                           StillCurrent stillCurrent, Reply reply) override;
  void noteInteractionForProviderID(const std::string& providerID, const std::string& presentationID,
                                    StillCurrent stillCurrent, Reply reply) override;
  // Main thread: removes the cards of `providerID` (of every provider when
  // none) at once.
  void removeAllPresentationsForProviderID(const std::optional<std::string>& providerID) override;
  double maxDisplaySize() const override { return maxDisplaySize_; }
  void setMaxDisplaySize(double size) { maxDisplaySize_ = size; }

  // --- Bitmap cards pushed from script (provider id "browser-use") -------

  // Gives the bitmap card of `presentationID` the new picture when it takes
  // the revision, or makes a new front card; answers whether either happened.
  bool upsertBitmapPresentation(const std::string& presentationID, const std::string& sessionID,
                                const std::string& turnID, const std::shared_ptr<const platform::Image>& picture,
                                std::uint64_t revision);
  // Removes the bitmap card of `presentationID`; false when there is none.
  bool removeBitmapPresentation(const std::string& presentationID);

  // --- The panel --------------------------------------------------------

  // Makes the panel and its content view unless there is one; never shows it.
  void ensurePanel();

  // --- Stack layout and its application ---------------------------------

  // Records where a session's viewport is (CSS pixels, top-left origin) and
  // applies it when the session is active. Ignored without a window or a
  // session id.
  void updatePresentationLayoutForSessionID(const std::string& sessionID,
                                            const std::shared_ptr<platform::View>& ownerView,
                                            const platform::Rect& viewport, double zoomFactor,
                                            bool visible, bool reducedMotion);
  void clearPresentationLayoutForSessionID(const std::string& sessionID);
  // The turn of `sessionID` whose cards are hidden (empty: none), kept for
  // its next layout; a record is made for a session without one.
  void setHiddenTurnForSessionID(const std::string& sessionID, const std::string& turnID);
  // Hides or shows every card of `sessionID` and lays the active session out.
  void setSessionHidden(const std::string& sessionID, bool hidden);
  // Shows the panel and the cards at the preferred corner, or hides the panel.
  void applyLayout(LayoutRecord layout, bool animated);
  // Corners 0..3 in order, or nothing when any corner has no layout.
  std::vector<KorvoPIPStackLayout> stackLayoutsForLayout(const KorvoHostedPresentationLayout& layout) const;
  std::optional<KorvoPIPStackLayout> stackLayoutForLayout(const KorvoHostedPresentationLayout& layout,
                                                          std::int64_t corner) const;
  void applyPresentationFrames(const PresentationFrames& frames, bool animated);
  void showPanelWithFade(bool fade);
  void hidePanelForLayoutChange(bool reducedMotion);
  void resetVisibilityEffects();
  bool usesReducedMotion() const;
  std::shared_ptr<platform::Layer> rootLayerForPresentationID(const std::string& key) const;
  // The card's frame as it shows now (mid-animation too), in panel coordinates.
  platform::Rect localFrameForPresentationID(const std::string& key) const;
  // The topmost showing card under `point` (panel coordinates); empty for none.
  std::string presentationIDAtPoint(platform::Point point);
  // Applies the layout that waits, if one does. Everything else that places
  // the cards, moves, shows or hides the panel, acts on what the pointer is
  // over, or shows the screen mid-pass calls it first.
  void applyWaitingLayout();

  // --- Drag, card snap and panel spring --------------------------------

  // A press became a drag: the panel may leave the screen and the cards
  // behind the front one start trailing it.
  void beginDraggingPanel();
  // Moves the panel, first advancing the trailing cards when asked while
  // follower motion runs.
  void movePanelToFrame(const platform::Rect& frame, double timestamp, bool trackingFollowers);
  // The stack was dropped: `presentationID` (the dragged card, empty for
  // none) comes to the front and the stack goes to the viewport corner
  // nearest to the panel, flying there from `velocity` (points per second).
  void finishDraggingPanelWithVelocity(platform::Point velocity, const std::string& presentationID);
  // Starts the card snap to `layout`: every card flies on its own spring,
  // the front one first.
  void animatePresentationsToStackLayout(const std::optional<KorvoPIPStackLayout>& layout,
                                         platform::Point initialVelocity);
  // Puts the cards at rest and shrinks the panel around them.
  void completePresentationSnapAnimation();
  // Ends whichever motion runs; an interrupted card snap leaves the cards
  // where they are, in a panel fitted to them.
  void cancelSnapAnimation();
  void clearSnapAnimationState();
  void normalizeCurrentPresentationLayout();
  // Places the panel and the cards of `layout` at once.
  void applyStackLayoutImmediately(const std::optional<KorvoPIPStackLayout>& layout);
  // Springs the panel to `target` (screen coordinates), following the parent
  // window if it moves meanwhile.
  void animatePanelToFrame(const platform::Rect& target, platform::Point initialVelocity);
  platform::Rect currentSnapTargetFrame() const;

  // --- Follower motion --------------------------------------------------

  void beginFollowerMotion();
  void endFollowerMotion();
  // Gives the panel `frame` while every card keeps its place on screen.
  void rebasePanelToFrame(const platform::Rect& frame, bool preservingFollowerOffsets);
  void applyFollowerOffsets();

  // --- Card gestures ----------------------------------------------------

  // A click: a card behind comes to the front; the front card brings its
  // source forward.
  void handleClickPresentationID(const std::string& key);
  // A drag starts on `key`: it comes to the front, where it stands.
  void promotePresentationForDraggingID(const std::string& key);
  // A bitmap card asks the script side for its browser; a remote card
  // activates the computer-use application that draws it.
  void activateSourceApplicationForPresentationID(const std::string& key);
  // Asks the script side to hide the card's turn (active session's cards only).
  void closeTurnForPresentationID(const std::string& key);
  // Asks the script side to open the card menu at `point` of `view`.
  void showHideMenuForPresentationID(const std::string& key, const platform::View& view,
                                     platform::Point point);
  void emitHostAction(const std::string& sessionID, const std::string& scope,
                      const std::string& presentationID, const std::string& turnID, double x, double y);

  // --- Properties -------------------------------------------------------

  std::shared_ptr<KorvoHostedPresentationPanel> panel;
  std::shared_ptr<KorvoPIPContentView> contentView;
  std::unordered_map<std::string, std::shared_ptr<KorvoHostedPIPAttachment>> attachments;
  PresentationOrder presentationOrder;  // back to front
  PresentationFrames basePresentationFrames;
  KorvoPIPFollowerMotionModel followerMotion;
  std::map<std::string, std::uint64_t> pendingOperations;
  std::map<std::string, LayoutRecord> presentationLayouts;
  std::set<std::string> reportedActiveSessionIDs;
  std::set<std::string> hiddenSessionIDs;
  std::string activeSessionID;  // empty: none
  std::int64_t preferredCorner = 3;
  std::uint64_t visibilityGeneration = 0;
  std::optional<platform::TimerId> snapAnimationTimer;
  platform::Point snapVelocity;
  platform::Rect snapTargetFrame;
  platform::Point snapTargetOriginRelativeToParent;
  bool snapTargetUsesParentCoordinates = false;
  double snapLastTimestamp = 0;
  double snapStartedTimestamp = 0;
  std::map<std::string, KorvoPIPSnapTrajectory> snapTrajectories;
  PresentationFrames snapFinalPresentationFrames;  // relative to the final panel
  platform::Rect snapFinalPanelFrameRelativeToEnvelope;
  double snapMaximumDelay = 0;
  bool presentationSnapActive = false;
  bool snapPanelHadShadow = false;
  bool snapPanelIgnoredMouseEvents = false;
  std::string hideLabel = "Hide";
  std::string closeTurnLabel = "Hide picture-in-picture for this turn";
  std::string moreLabel = "More picture-in-picture options";
  std::string hideCurrentSessionLabel = "Hide picture-in-picture in this session";
  std::string hideAllSessionsLabel = "Hide picture-in-picture in all sessions";

  HostReports reports;

 private:
  KorvoRemoteHostedPIPHost(platform::RunLoop& loop, HostReports hostReports);

  // The layout record of the active session, or null.
  LayoutRecord activeLayout() const;
  // Applies the active session's layout when it still shows a card, else
  // hides the panel.
  void relayoutActiveSessionOrHide();

  // The active session's layout, asked for by a card change: inside a pass
  // of the host's loop it waits for the end of the pass (the latest asked
  // for wins), outside one it applies at once. See host_layout_application.cc.
  void requestLayout(LayoutRecord layout, bool animated);
  // Moves `key` to the end of the order (the front) unless it is there or
  // absent; answers whether it moved.
  bool bringToFront(const std::string& key);

  // A card that may show, as visiblePresentationIDs finds it; valid until
  // the cards or the order change.
  struct VisibleCard {
    const std::string* key;
    const KorvoHostedPIPAttachment* card;
  };
  std::vector<VisibleCard> visibleCards() const;
  // The stack layout of `corner` for `cards`, back to front.
  std::optional<KorvoPIPStackLayout> stackLayoutForCards(const KorvoHostedPresentationLayout& layout,
                                                         std::int64_t corner,
                                                         const std::vector<VisibleCard>& cards) const;
  // Calls `visit(key, card)` for every stored card, ended ones too.
  template <typename Visit>
  void forEachStoredCard(Visit&& visit) const {
    for (const auto& [key, card] : attachments) {
      ++storedCardsWalked_;
      visit(key, *card);
    }
  }

  // The one 1/60 s timer of the card snap and the panel spring, holding the
  // host weakly and firing in the common modes, so also while the mouse is
  // tracked.
  void startSnapTimer();
  void snapTimerFired();
  void presentationSnapTick();
  void panelSpringTick();
  // In one frame on screen: each card of the order with a frame in `frames`
  // goes there without its stack animations, z at its index in the order,
  // and the panel takes `panelFrame`. With `showOnlyPlacedCards`, the cards
  // with a frame get opacity 1 and the others 0.
  void placeCardsInPanel(const PresentationFrames& frames, const platform::Rect& panelFrame,
                         bool showOnlyPlacedCards);

  // Runs `work` on the host's loop and replies with its answer; a host that
  // is gone or stopped by then, or work whose caller is no longer current,
  // replies false and is not touched.
  void onMainQueue(Reply reply, std::function<bool(KorvoRemoteHostedPIPHost&)> work, StillCurrent stillCurrent);
  // What a publish and a bitmap push that makes a card share: the card under
  // `key` goes (its base frame, trailing offset and pending operation stay),
  // `make` builds the new one in the content view's layer, and it becomes
  // the active front card of `frame`'s size. Session activity is reported
  // either way. A new card's session may become the active one; then the
  // stack is laid out. False, with nothing placed, when `make` fails.
  struct CardIdentity {
    std::string presentationID, providerID, sessionID, turnID;
  };
  using CardMaker = std::function<std::shared_ptr<KorvoHostedPIPAttachment>(platform::Layer& parent)>;
  bool placeCard(const std::string& key, const CardIdentity& identity, const platform::Rect& frame,
                 const CardMaker& make);
  // Detaches the card under `key` and forgets the key everywhere.
  void forgetCard(const std::string& key);
  // After cards went: lays out what is left, or with no card left stops all
  // motion and orders the panel out, taking it off its parent window first
  // when `unparentPanel`.
  void settleAfterRemoval(bool unparentPanel);
  // The hover overlay leaves the card under `key` before it changes.
  void resetHoverIfHovering(const std::string& key);

  platform::RunLoop& loop_;
  struct WaitingLayout {
    LayoutRecord layout;
    bool animated;
  };
  std::optional<WaitingLayout> waitingLayout_;
  platform::ObserverId passObserver_{};
  double maxDisplaySize_ = 360;
  bool stopped_ = false;
  SessionCardIndex sessionCards_;
  // The cards the last hide blurred: the only ones a reset has to clear.
  std::unordered_set<std::string> blurredCards_;
  mutable std::uint64_t storedCardsWalked_ = 0;
};

}  // namespace korvo::pipdeck
