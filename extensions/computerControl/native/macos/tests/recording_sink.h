// A sink that records every call the provider forwards, one line each with
// its arguments, and answers each reply at once; a call no longer current it
// answers false and leaves out. Tests only; the recording is locked, for
// calls from connection queues.
#pragma once

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/korvo_hosted_presentation_provider_sink.h"

namespace korvo::computer_control::testing {

// Every forwarding override funnels into take under a short name, which becomes the first word of
// its recorded line.
class RecordingSink final : public pipdeck::KorvoHostedPresentationProviderSink {
 public:
  using Surface = pipdeck::KorvoHostedPresentationSurface;

  void publishPresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                        const std::string& sessionID, const std::string& turnID, Surface surface,
                                        double width, double height, StillCurrent stillCurrent, Reply reply) override {
    // Doubles are streamed with default formatting, so 1920.0 is recorded as 1920.
    take(stillCurrent, reply, "publish", providerID, presentationID, sessionID, turnID, surfaceText(surface), width,
         height);
  }
  void setSourceProcessIdentifier(std::int32_t processIdentifier, const std::string& providerID,
                                  const std::string& presentationID, StillCurrent stillCurrent, Reply reply) override {
    take(stillCurrent, reply, "setSourceProcessIdentifier", processIdentifier, providerID, presentationID);
  }
  void prepareOperationForProviderID(const std::string& providerID, const std::string& presentationID,
                                     std::uint64_t operationID, const std::string& kind, Surface surface, double width,
                                     double height, std::vector<std::uint8_t> fencePayload, StillCurrent stillCurrent,
                                     Reply reply) override {
    // The fence payload is recorded only by its size: {1, 2, 3} gives 3.
    take(stillCurrent, reply, "prepare", providerID, presentationID, operationID, kind, surfaceText(surface), width,
         height, fencePayload.size());
  }
  void completeOperationForProviderID(const std::string& providerID, const std::string& presentationID,
                                      std::uint64_t operationID, StillCurrent stillCurrent, Reply reply) override {
    take(stillCurrent, reply, "complete", providerID, presentationID, operationID);
  }
  void willEndPresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                        StillCurrent stillCurrent, Reply reply) override {
    take(stillCurrent, reply, "willEnd", providerID, presentationID);
  }
  void invalidatePresentationForProviderID(const std::string& providerID, const std::string& presentationID,
                                           StillCurrent stillCurrent, Reply reply) override {
    take(stillCurrent, reply, "invalidate", providerID, presentationID);
  }
  void noteInteractionForProviderID(const std::string& providerID, const std::string& presentationID,
                                    StillCurrent stillCurrent, Reply reply) override {
    take(stillCurrent, reply, "noteInteraction", providerID, presentationID);
  }
  void removeAllPresentationsForProviderID(const std::optional<std::string>& providerID) override {
    // Not gated by StillCurrent and takes no reply; a nullopt provider ID is recorded as "<every
    // provider>".
    record("removeAll", providerID.value_or("<every provider>"));
  }
  // Fixed, so tests can expect 360 in the connection's maxDisplaySizes.
  double maxDisplaySize() const override { return 360; }

  // Returns a copy made under the lock, so a test can read it while connection queues keep
  // recording.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Only calls that get recorded are answered with this; refused calls get false whatever it is.
  bool answer = true;

 private:
  static std::string surfaceText(const Surface& surface) {
    // kRemoteLayerTree with context 77 gives "remote:77"; every other kind gives "bitmap".
    return surface.kind == Surface::kRemoteLayerTree ? "remote:" + std::to_string(surface.contextID) : "bitmap";
  }

  // Asked at once, as the host asks when the work comes up.
  template <class... Arguments>
  void take(const StillCurrent& stillCurrent, const Reply& reply, const char* name, const Arguments&... arguments) {
    // An empty StillCurrent counts as current; one that returns false is answered false and
    // nothing is recorded.
    if (stillCurrent && !stillCurrent()) return reply(false);
    record(name, arguments...);
    // Records before replying, so by the time a reply runs, its line is already in calls().
    reply(answer);
  }

  template <class... Arguments>
  void record(const char* name, const Arguments&... arguments) {
    std::ostringstream line;
    line << name;
    ((line << ' ' << arguments), ...);
    // The line is built before the lock is taken, so the lock only covers the push.
    std::lock_guard lock(mutex_);
    calls_.push_back(line.str());
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace korvo::computer_control::testing
