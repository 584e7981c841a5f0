// The trailing offsets of the cards behind the front one while the stack is
// dragged: each card lags the one in front of it like a link of a chain, held
// within a distance of it and of its resting place. Owned by the host; main
// thread only.
#pragma once

#include <map>
#include <string>

#include "apps/desktop/native/pipdeck/presentation_order.h"
#include "platform/geometry/geometry.h"

namespace korvo::pipdeck {

class KorvoPIPFollowerMotionModel {
 public:
  static constexpr double kPanelEnlargement = 192;  // also the largest offset

  bool isActive() const { return active_; }
  double lastTimestamp() const { return lastTimestamp_; }
  const std::map<std::string, platform::Point>& offsets() const { return offsets_; }

  // Starts from zero offsets unless already active.
  void begin();
  void reset();
  void removePresentationID(const std::string& key);
  platform::Point offsetForPresentationID(const std::string& key) const;
  // An empty key stores nothing.
  void setOffset(platform::Point offset, const std::string& key);
  // One step of the chain, `order` back to front, after the panel moved by
  // `panelDelta`; `timestamp` in media time.
  void advancePresentationOrder(const PresentationOrder& order, platform::Point panelDelta, double timestamp);

 private:
  bool active_ = false;
  double lastTimestamp_ = 0;
  std::map<std::string, platform::Point> offsets_;
};

}  // namespace korvo::pipdeck
