// The producer object the stand-in computer-use app exports: it answers the
// host's calls true and says each on standard output, with a prefix that
// tells the app from its delegate process, and may act once connected.
// Called on the connection's queue.
#pragma once

#include <functional>
#include <string>

#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_producer_xpc_protocol.h"

namespace korvo::computer_use_app {

// A number as the control protocol prints it: 360, 0.5, inf.
std::string numberText(double value);

class SpokenProducer final : public computer_control::KorvoRemoteHostedPIPProducerXPCProtocol {
 public:
  SpokenProducer(std::string prefix, std::function<void()> afterConnect = {})
      : prefix_(std::move(prefix)), afterConnect_(std::move(afterConnect)) {}

  // "connected"
  void connectWithReply(Reply reply) override;
  // "max-display-size SIZE"
  void setMaxDisplaySize(double size, Reply reply) override;
  // "action PRESENTATION KIND"
  void performActionWithPresentationID(const std::string& presentationID, const std::string& kind,
                                       Reply reply) override;
  // "stream-ended PRESENTATION"
  void didEndStreamWithPresentationID(const std::string& presentationID, Reply reply) override;

 private:
  void say(const std::string& line) const;

  std::string prefix_;
  std::function<void()> afterConnect_;
};

}  // namespace korvo::computer_use_app
