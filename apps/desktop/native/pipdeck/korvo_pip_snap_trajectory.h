// One card's flight to its corner after the stack is dropped: a damped spring
// from where it was to where it rests, in its own clock that starts slowly for
// cards further back so that they leave one after another. Plain value, made
// by the host's card snap; main thread.
#pragma once

#include <cstddef>

#include "platform/geometry/geometry.h"

namespace korvo::pipdeck {

struct KorvoPIPSnapTrajectory {
  // Where the card is at `elapsed` seconds since the snap began, and how fast
  // it moves there (points per second).
  struct Sample {
    platform::Point origin;
    platform::Point velocity;
  };

  // How long the card with `cardsInFront` cards in front of it starts slowly.
  static double delayForCardsInFront(std::size_t cardsInFront);

  Sample sampleAtElapsed(double elapsed) const;

  platform::Point startOrigin;      // envelope coordinates
  platform::Point targetOrigin;     // envelope coordinates
  platform::Point initialVelocity;  // the front card's only
  double delay = 0;
};

}  // namespace korvo::pipdeck
