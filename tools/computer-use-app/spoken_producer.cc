/*
 * Each producer call prints its name and arguments behind the instance's prefix and replies true;
 * numberText prints the display size.
 */
#include "tools/computer-use-app/spoken_producer.h"

#include <cstdio>

#include "tools/support/stdin_commands.h"

namespace korvo::computer_use_app {

std::string numberText(double value) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 360 prints "360", 10000000 prints
  // "1e+07".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void SpokenProducer::say(const std::string& line) const { tools::say(prefix_ + line); }

void SpokenProducer::connectWithReply(Reply reply) {
  say("connected");
  reply(true);
  // The optional callback runs after reply(true), and not at all when empty.
  if (afterConnect_) afterConnect_();
}

void SpokenProducer::setMaxDisplaySize(double size, Reply reply) {
  say("max-display-size " + numberText(size));
  reply(true);
}

void SpokenProducer::performActionWithPresentationID(const std::string& presentationID, const std::string& kind,
                                                     Reply reply) {
  say("action " + presentationID + " " + kind);
  reply(true);
}

void SpokenProducer::didEndStreamWithPresentationID(const std::string& presentationID, Reply reply) {
  say("stream-ended " + presentationID);
  reply(true);
}

}  // namespace korvo::computer_use_app
