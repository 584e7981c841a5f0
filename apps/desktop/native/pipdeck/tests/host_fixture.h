// A presentation host on its own manual-clock loop, an Electron-like owner
// window on screen, helpers that put cards on the host the way a publish
// does, and mouse gestures played on the same clock. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/native/pipdeck/korvo_hosted_bitmap_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/geometry/testing/geometry_printing.h"
#include "platform/runloop/testing/manual_loop.h"
#include "platform/window_server/application.h"
#include "platform/window_server/testing/window_server_testing.h"
#include "platform/window_server/window.h"

namespace korvo::pipdeck::testing {

using platform::Point;
using platform::Rect;
using platform::Size;

// A bitmap of `width` x `height` grey pixels.
inline std::shared_ptr<const platform::Image> pictureOf(std::uint32_t width, std::uint32_t height) {
  auto bitmap = std::make_shared<platform::RgbaImage>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->pixels.assign(std::size_t{width} * height * 4, 0x80);
  return platform::Image::withBitmap(bitmap);
}

// One event of a gesture: where on the screen, and how long after the
// gesture began.
struct MouseStep {
  platform::EventType type;
  Point at;
  double after = 0;
};

struct HostAction {
  std::string sessionID, scope, presentationID, turnID;
  double x = 0, y = 0;
  friend bool operator==(const HostAction&, const HostAction&) = default;
};

class HostFixture : public ::testing::Test {
 public:
  // The owner window's content is 1200 x 800 at (100, 50) on the default
  // 1440 x 900 screen.
  static constexpr Rect kOwnerFrame{100, 50, 1200, 800};

  HostFixture() {
    manual.clock->set(platform::TimePoint(std::chrono::seconds(100)));
    host = KorvoRemoteHostedPIPHost::create(
        manual.loop,
        {[this](const std::string& session, bool active) { activity.emplace_back(session, active); },
         [this](const std::string& session, const std::string& scope, const std::string& presentation,
                const std::string& turn, double x, double y) {
           actions.push_back({session, scope, presentation, turn, x, y});
         }});
    owner = std::make_shared<platform::Window>(kOwnerFrame, platform::window_style::kTitled,
                                               platform::BackingStoreType::kBuffered, false);
    owner->orderFront();
    platform::testing::deliverEventsOn(manual.loop, manual.clock);
  }
  ~HostFixture() override {
    host.reset();
    platform::testing::resetWindowServer();
  }

  // A bitmap card of display size `size`, put in front as a publish would.
  std::string addCard(const std::string& presentation, const std::string& session, Size size,
                      const std::string& turn = "", const std::string& provider = "browser-use") {
    host->ensurePanel();
    const std::string key = *KorvoRemoteHostedPIPHost::presentationKeyForProviderID(provider, presentation);
    auto card = KorvoHostedBitmapAttachment::initWithParentLayer(
        *host->contentView->layer(), {{0, 0}, size}, pictureOf(64, 48), {64, 48});
    card->presentationID = presentation;
    card->providerID = provider;
    card->sessionID = session;
    card->turnID = turn;
    card->presentationActive = true;
    card->displaySize = size;
    host->attachments[key] = card;
    host->presentationOrder.push_back(key);
    host->noteCardChanged(key);
    host->emitPresentationActivityChanges();
    return key;
  }

  // Records a layout whose viewport, in the owner's content coordinates
  // (bottom-left origin), is `viewport`.
  void layOut(const std::string& session, Rect viewport, bool visible = true, bool reducedMotion = false) {
    const double height = owner->contentView()->bounds().height();
    const Rect css{viewport.minX(), height - viewport.maxY(), viewport.width(), viewport.height()};
    host->updatePresentationLayoutForSessionID(session, owner->contentView(), css, 1, visible, reducedMotion);
  }

  // A card's frame on screen as it shows now.
  Rect screenFrameOf(const std::string& key) const {
    return host->localFrameForPresentationID(key).offsetBy(host->panel->frame().minX(),
                                                            host->panel->frame().minY());
  }

  void advance(double seconds) { manual.advance(platform::fromSeconds(seconds)); }

  // Queues the gesture from now on and lets the loop deliver all of it.
  void play(const std::vector<MouseStep>& steps) {
    const double start = host->now();
    for (const MouseStep& step : steps) {
      platform::Application::shared().postEvent(platform::testing::mouseEvent(step.type, step.at, start + step.after));
    }
    manual.loop.pump();
  }

  platform::ManualLoop manual;
  std::vector<std::pair<std::string, bool>> activity;
  std::vector<HostAction> actions;
  std::shared_ptr<KorvoRemoteHostedPIPHost> host;
  std::shared_ptr<platform::Window> owner;
};

}  // namespace korvo::pipdeck::testing
