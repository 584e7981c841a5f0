// The sink operations providers drive cards with. Arguments are checked on
// the caller's thread and refused there at once; the work itself runs in one
// block on the host's loop, in the order the calls were made.
#include <cmath>
#include <memory>
#include <utility>

#include "apps/desktop/native/pipdeck/card_picture.h"
#include "apps/desktop/native/pipdeck/korvo_hosted_bitmap_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/layer_tree/transaction.h"

namespace korvo::pipdeck {
namespace {

using Surface = KorvoHostedPresentationSurface;

// Only this exact kind string turns on replacement in a prepared operation; any other kind
// prepares without it.
constexpr char kReplaceOperation[] = "replace";

// A null reply is skipped, so callers may pass none.
void answer(const KorvoHostedPresentationProviderSink::Reply& reply, bool value) {
  if (reply) reply(value);
}

// A reply that answers false if it goes unanswered: a loop given up or
// destroyed drops the block that holds it unrun, on the thread that drops it.
class ReplyOnce {
 public:
  // Held through a shared_ptr in the posted block, so the block can be copied without copying the
  // reply; the last holder to go answers false if nothing answered before.
  explicit ReplyOnce(KorvoHostedPresentationProviderSink::Reply reply) : reply_(std::move(reply)) {}
  ~ReplyOnce() { answer(reply_, false); }
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;

  // The exchange leaves a null reply behind, so a second call and the later destructor both do
  // nothing: the caller gets exactly one answer.
  void operator()(bool value) { answer(std::exchange(reply_, nullptr), value); }

 private:
  KorvoHostedPresentationProviderSink::Reply reply_;
};

// Infinite sizes pass "> 0" and would give frames of NaN.
bool isPositiveSize(double width, double height) {
  // NaN fails as well, because every comparison with NaN is false.
  return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

// Bitmap surfaces must carry bytes within the picture byte cap, with the declared width and height
// within the picture limits; remote layer-tree surfaces need a non-zero context id. Every other
// kind is refused.
bool isPublishableSurface(const Surface& surface, double width, double height) {
  switch (surface.kind) {
    case Surface::kBitmap:
      return !surface.bitmapData.empty() && surface.bitmapData.size() <= kMaxCardPictureBytes &&
             width <= kMaxCardPictureWidth && height <= kMaxCardPictureHeight;
    case Surface::kRemoteLayerTree:
      return surface.contextID != 0;
    default:
      return false;
  }
}

}  // namespace

// The block holds the host only weakly, so a queued call does not keep it alive. The answer is
// false when the host is gone or stopped, or when stillCurrent, checked on the loop when the block
// runs, says no. The work runs only after all of these checks pass.
void KorvoRemoteHostedPIPHost::onMainQueue(Reply reply, std::function<bool(KorvoRemoteHostedPIPHost&)> work,
                                           StillCurrent stillCurrent) {
  loop_.post([weak = weak_from_this(), reply = std::make_shared<ReplyOnce>(std::move(reply)), work = std::move(work),
              stillCurrent = std::move(stillCurrent)] {
    const auto host = weak.lock();
    (*reply)(host && !host->stopped_ && (!stillCurrent || stillCurrent()) && work(*host));
  });
}

// The surface and the sizes are checked here, on the caller's thread. The panel and the frame are
// made on the loop, and the factory given to placeCard builds a bitmap or a remote attachment
// inside the parent layer.
void KorvoRemoteHostedPIPHost::publishPresentationForProviderID(
    const std::string& providerID, const std::string& presentationID, const std::string& sessionID,
    const std::string& turnID, Surface surface, double width, double height, StillCurrent stillCurrent,
    Reply reply) {
  const auto key = presentationKeyForProviderID(providerID, presentationID);
  // An empty turn id is accepted; an empty session id is not.
  if (!key || sessionID.empty() || !isPositiveSize(width, height) ||
      !isPublishableSurface(surface, width, height)) {
    answer(reply, false);
    return;
  }
  onMainQueue(std::move(reply), [key = *key, identity = CardIdentity{presentationID, providerID, sessionID, turnID},
                                 surface = std::move(surface), width, height](KorvoRemoteHostedPIPHost& host) {
    host.ensurePanel();
    const platform::Rect frame = host.displayFrameForWidth(width, height);
    return host.placeCard(key, identity, frame, [&](platform::Layer& parent) -> std::shared_ptr<KorvoHostedPIPAttachment> {
      if (surface.kind == Surface::kBitmap) {
        // Decoded within the same pixel limits as a script's bitmap, so the
        // declared size cannot hide a larger picture.
        const auto picture = decodeCardPicture(surface.bitmapData);
        // A picture that does not decode gives the factory a null result and makes no attachment.
        if (!picture) return nullptr;
        return KorvoHostedBitmapAttachment::initWithParentLayer(parent, frame, picture, {width, height});
      }
      return KorvoRemoteHostedPIPAttachment::initWithParentLayer(parent, frame, surface.contextID, {width, height});
    });
  }, std::move(stillCurrent));
}

// The key is resolved inside the posted block, so a bad key is answered false on the loop and not
// at once. The call also fails for a missing card, for a process identifier below 1, and for a
// card that is not a remote attachment, such as a bitmap card.
void KorvoRemoteHostedPIPHost::setSourceProcessIdentifier(std::int32_t processIdentifier,
                                                          const std::string& providerID,
                                                          const std::string& presentationID,
                                                          StillCurrent stillCurrent, Reply reply) {
  onMainQueue(std::move(reply), [key = presentationKeyForProviderID(providerID, presentationID),
                                 processIdentifier](KorvoRemoteHostedPIPHost& host) {
    const auto card = key ? host.attachments.find(*key) : host.attachments.end();
    if (card == host.attachments.end() || processIdentifier < 1) return false;
    auto* remote = dynamic_cast<KorvoRemoteHostedPIPAttachment*>(card->second.get());
    if (remote == nullptr) return false;
    remote->sourceProcessIdentifier = processIdentifier;
    return true;
  }, std::move(stillCurrent));
}

// Only remote layer-tree surfaces with a context id and a valid size are accepted. On success the
// operation id is stored as pending for the card, replacing any id stored before, and
// completeOperationForProviderID must later be given the same id.
void KorvoRemoteHostedPIPHost::prepareOperationForProviderID(
    const std::string& providerID, const std::string& presentationID, std::uint64_t operationID,
    const std::string& kind, Surface surface, double width, double height, std::vector<std::uint8_t>,
    StillCurrent stillCurrent, Reply reply) {
  const auto key = presentationKeyForProviderID(providerID, presentationID);
  if (!key || surface.kind != Surface::kRemoteLayerTree || !isPositiveSize(width, height) ||
      surface.contextID == 0) {
    answer(reply, false);
    return;
  }
  onMainQueue(std::move(reply), [key = *key, operationID, replace = kind == kReplaceOperation,
                                 contextID = surface.contextID, width, height](KorvoRemoteHostedPIPHost& host) {
    const auto card = host.attachments.find(key);
    auto* remote = card == host.attachments.end()
                       ? nullptr
                       : dynamic_cast<KorvoRemoteHostedPIPAttachment*>(card->second.get());
    if (remote == nullptr) return false;
    // The prepared change reaches the screen at once, with the cards where
    // the changes before it put them.
    host.applyWaitingLayout();
    // When the context cannot be prepared, the call returns before the display size, the layout or
    // the pending id is changed.
    if (!remote->prepareContextID(contextID, {width, height}, replace)) return false;
    remote->displaySize = host.displayFrameForWidth(width, height).size;
    // Only the active session's layout is asked for again, so the new display size is used there.
    if (const LayoutRecord layout = host.activeLayout()) host.requestLayout(layout, true);
    host.pendingOperations[key] = operationID;
    return true;
  }, std::move(stillCurrent));
}

// Answers true only when the operation id equals the one stored by prepare for this card; the
// stored id is then cleared. For example, with 7 pending, completing 7 answers true and removes
// it, while completing 6 answers false and 7 stays pending. With no entry, the stored id counts as
// 0.
void KorvoRemoteHostedPIPHost::completeOperationForProviderID(const std::string& providerID,
                                                              const std::string& presentationID,
                                                              std::uint64_t operationID,
                                                              StillCurrent stillCurrent, Reply reply) {
  // A key that cannot be resolved becomes the empty string and is looked up under that name.
  onMainQueue(std::move(reply), [key = presentationKeyForProviderID(providerID, presentationID).value_or(""),
                                 operationID](KorvoRemoteHostedPIPHost& host) {
    const auto pending = host.pendingOperations.find(key);
    const std::uint64_t prepared = pending == host.pendingOperations.end() ? 0 : pending->second;
    const bool completes = prepared == operationID;
    if (completes && pending != host.pendingOperations.end()) host.pendingOperations.erase(pending);
    // The prepared layer change reaches the screen now, whatever the answer.
    host.applyWaitingLayout();
    // Pushes the committed layer changes out now rather than at the loop's next commit.
    platform::Transaction::flush();
    return completes;
  }, std::move(stillCurrent));
}

// Unlike invalidate, the card stays in attachments, hidden and marked inactive. It leaves the
// presentation order and the follower motion, and the active session is laid out again. Hover is
// reset before the lookup, even when there is no card.
void KorvoRemoteHostedPIPHost::willEndPresentationForProviderID(const std::string& providerID,
                                                                const std::string& presentationID,
                                                                StillCurrent stillCurrent, Reply reply) {
  onMainQueue(std::move(reply), [key = presentationKeyForProviderID(providerID, presentationID).value_or("")](
                                    KorvoRemoteHostedPIPHost& host) {
    host.resetHoverIfHovering(key);
    const auto card = host.attachments.find(key);
    if (card == host.attachments.end()) return false;
    card->second->rootLayer->setHidden(true);
    card->second->presentationActive = false;
    host.presentationOrder.erase(key);
    host.noteCardChanged(key);
    host.followerMotion.removePresentationID(key);
    host.emitPresentationActivityChanges();
    host.relayoutActiveSessionOrHide();
    return true;
  }, std::move(stillCurrent));
}

// Answers whether a card existed before it was forgotten. The forget, the activity events and the
// settle run either way.
void KorvoRemoteHostedPIPHost::invalidatePresentationForProviderID(const std::string& providerID,
                                                                   const std::string& presentationID,
                                                                   StillCurrent stillCurrent, Reply reply) {
  onMainQueue(std::move(reply), [key = presentationKeyForProviderID(providerID, presentationID).value_or("")](
                                    KorvoRemoteHostedPIPHost& host) {
    host.resetHoverIfHovering(key);
    const bool existed = host.attachments.contains(key);
    host.forgetCard(key);
    host.emitPresentationActivityChanges();
    host.settleAfterRemoval(false);
    return existed;
  }, std::move(stillCurrent));
}

// Changes nothing; it only answers whether a card is stored under the key.
void KorvoRemoteHostedPIPHost::noteInteractionForProviderID(const std::string& providerID,
                                                            const std::string& presentationID,
                                                            StillCurrent stillCurrent, Reply reply) {
  onMainQueue(std::move(reply), [key = presentationKeyForProviderID(providerID, presentationID).value_or("")](
                                    KorvoRemoteHostedPIPHost& host) { return host.attachments.contains(key); },
              std::move(stillCurrent));
}

}  // namespace korvo::pipdeck
