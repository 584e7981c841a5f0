#include "apps/desktop/native/pipdeck/korvo_pip_follower_motion_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace korvo::pipdeck {
namespace {

using platform::Point;

constexpr double kFirstStep = 1.0 / 60;
constexpr double kShortestStep = 0.001;
constexpr double kLongestStep = 0.05;

// How much less a card `m` places behind the front lags and strays.
double falloff(std::size_t m) { return m <= 1 ? 1 : 1 / (1 + 2.0 * static_cast<double>(m - 1) / 3); }

// `p` moved onto the line from `from` through it, at most `limit` from `from`.
Point within(Point p, Point from, double limit) {
  const Point d = p - from;
  const double length = d.length();
  return length > limit ? from + d * (limit / length) : p;
}

}  // namespace

void KorvoPIPFollowerMotionModel::begin() {
  if (active_) return;
  active_ = true;
  lastTimestamp_ = 0;
  offsets_.clear();
}

void KorvoPIPFollowerMotionModel::reset() {
  active_ = false;
  lastTimestamp_ = 0;
  offsets_.clear();
}

void KorvoPIPFollowerMotionModel::removePresentationID(const std::string& key) { offsets_.erase(key); }

Point KorvoPIPFollowerMotionModel::offsetForPresentationID(const std::string& key) const {
  const auto found = offsets_.find(key);
  return found == offsets_.end() ? Point{} : found->second;
}

void KorvoPIPFollowerMotionModel::setOffset(Point offset, const std::string& key) {
  if (!key.empty()) offsets_[key] = offset;
}

void KorvoPIPFollowerMotionModel::advancePresentationOrder(const PresentationOrder& order, Point panelDelta,
                                                           double timestamp) {
  if (!active_ || order.size() < 2) return;
  const double dt = lastTimestamp_ <= 0
                        ? kFirstStep
                        : std::clamp(timestamp - lastTimestamp_, kShortestStep, kLongestStep);
  lastTimestamp_ = timestamp;
  setOffset({}, order.back());
  // From the card behind the front one to the back card, each led by the one
  // in front of it.
  auto leader = order.rbegin();
  std::size_t m = 1;
  for (auto follower = std::next(leader); follower != order.rend(); ++leader, ++follower, ++m) {
    const std::string& key = *follower;
    const Point lead = offsetForPresentationID(*leader);
    const double g = falloff(m);
    const double k = std::exp(-dt / std::max(0.28 * g, 0.12));
    Point next = lead + (offsetForPresentationID(key) - panelDelta - lead) * k;
    next = within(next, lead, std::max(96 * g, 24.0));
    next = within(next, {}, kPanelEnlargement);
    setOffset(next, key);
  }
}

}  // namespace korvo::pipdeck
