// The event handler's registry and the JSON of each engine event, through a
// channel that keeps what it is sent.
#include "media-bridge/node_tavro_event_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::electron {
namespace {

// Shared through shared_ptr by the test and every channel the factory makes, so it outlives the
// channel the handler owns. It still shows the release count after the handler drops that channel.
struct ChannelLog {
  std::vector<EventPayload> queued;
  int releases = 0;
  // refuse makes Send return false and leave the payload alone; failOnSend makes Send throw
  // std::bad_alloc before any other step.
  bool refuse = false;
  bool failOnSend = false;
};

class KeepingChannel final : public EventChannel {
 public:
  explicit KeepingChannel(std::shared_ptr<ChannelLog> log) : log_(std::move(log)) {}
  // On success it moves the contents out and resets the caller's pointer. On refusal or a throw,
  // the payload stays with the caller.
  bool Send(std::unique_ptr<EventPayload>& payload) override {
    if (log_->failOnSend) throw std::bad_alloc();
    if (log_->refuse) return false;
    log_->queued.push_back(std::move(*payload));
    payload.reset();
    return true;
  }
  // Only counts, so tests can tell a channel that was released (by re-registration, RemoveEvent or
  // ReleaseAll) from one dropped by AbandonAll, which leaves the count at 0.
  void Release() override { ++log_->releases; }

 private:
  std::shared_ptr<ChannelLog> log_;
};

// Each call of the returned factory makes a fresh channel on the same log, so every channel made
// from one log adds to the same counts.
NodeTavroEventHandler::ChannelFactory keeping(const std::shared_ptr<ChannelLog>& log) {
  return [log] { return std::make_unique<KeepingChannel>(log); };
}

class EventHandlerTest : public ::testing::Test {
 protected:
  // Every test starts with one channel registered under kCallbackKey, writing to `log`.
  void SetUp() override { handler.AddEvent(NodeTavroEventHandler::kCallbackKey, keeping(log)); }

  // The only event queued since the last call.
  // The only event queued since the last call; no newer event may stand for
  // an event.
  EventPayload single() {
    EXPECT_EQ(log->queued.size(), 1u);
    // When nothing was queued, the check above has already failed, and an empty payload lets the
    // test go on instead of touching back() of an empty vector.
    EventPayload payload = log->queued.empty() ? EventPayload{} : std::move(log->queued.back());
    // Cleared so the next call sees only the events queued after this one.
    log->queued.clear();
    EXPECT_FALSE(payload.isFrame) << payload.eventName;
    return payload;
  }

  std::shared_ptr<ChannelLog> log = std::make_shared<ChannelLog>();
  NodeTavroEventHandler handler;
};

TEST_F(EventHandlerTest, ScalarEventsWriteTheirMembersInOrder) {
  const TavroAudioFileState fileState{"clip-1", 3, -2};
  const TavroAudioFileState noFile{nullptr, 0, 0};
  const struct {
    std::function<void()> fire;
    const char* name;
    const char* json;
  } cases[] = {
      {[&] { handler.onError(-7, "bad \"thing\"\\"); }, "onError",
       R"({"code":-7,"message":"bad \"thing\"\\"})"},
      {[&] { handler.onWarning(3, nullptr); }, "onWarning", R"({"code":3,"message":""})"},
      {[&] { handler.onError(0, "\x01\x1f\t\n\r\b\f/\xc3\xa9"); }, "onError",
       "{\"code\":0,\"message\":\"\\u0001\\u001F\\t\\n\\r\\b\\f/\xc3\xa9\"}"},
      {[&] { handler.onConnectionStatusChange(kTavroConnectionConnected); },
       "onConnectionStatusChange", R"({"status":2})"},
      {[&] { handler.onAudioDeviceStateChanged({-1, 2147483647}); }, "onAudioDeviceStateChanged",
       R"({"state":-1,"reason":2147483647})"},
      {[&] { handler.onVideoDeviceStateChanged({4, -5}); }, "onVideoDeviceStateChanged",
       R"({"state":4,"reason":-5})"},
      {[&] { handler.onAudioDeviceRouteChanged(-2147483647 - 1); }, "onAudioDeviceRouteChanged",
       R"({"routeType":-2147483648})"},
      {[&] { handler.onAudioFileState(fileState); }, "onAudioFileState",
       R"({"fileId":"clip-1","stateCode":3,"errorCode":-2})"},
      {[&] { handler.onAudioFileState(noFile); }, "onAudioFileState",
       R"({"fileId":"","stateCode":0,"errorCode":0})"},
      {[&] { handler.onLocalAudioVolumeIndication({-3}); }, "onLocalAudioVolumeIndication",
       R"({"volume":-3})"},
  };
  for (const auto& c : cases) {
    c.fire();
    const EventPayload payload = single();
    EXPECT_EQ(payload.eventName, c.name);
    EXPECT_EQ(payload.json, c.json);
    // Scalar events carry no binary part, only their JSON.
    EXPECT_FALSE(payload.hasBinary);
    EXPECT_TRUE(payload.bytes.empty());
  }
}

TEST_F(EventHandlerTest, DataMessagesCarryACopyOfTheirBytes) {
  std::uint8_t bytes[] = {0, 1, 255};
  handler.onDataMsg({bytes, 3});
  // Changed after the call, yet the payload still holds 0: the bytes were copied when onDataMsg
  // ran.
  bytes[0] = 9;
  EventPayload payload = single();
  EXPECT_EQ(payload.eventName, "onDataMsg");
  EXPECT_EQ(payload.json, R"({"dataSize":3})");
  EXPECT_TRUE(payload.hasBinary);
  EXPECT_EQ(payload.bytes, (std::vector<std::uint8_t>{0, 1, 255}));
  // No pointer: the count is reported, the bytes are empty.
  handler.onDataMsg({nullptr, 5});
  payload = single();
  EXPECT_EQ(payload.json, R"({"dataSize":5})");
  EXPECT_TRUE(payload.hasBinary);
  EXPECT_TRUE(payload.bytes.empty());
  // The largest 64-bit size is written in full as unsigned, with no wrap to -1.
  handler.onDataMsg({nullptr, 18446744073709551615ULL});
  EXPECT_EQ(single().json, R"({"dataSize":18446744073709551615})");
}

TEST_F(EventHandlerTest, StatsListTheirElementsInKeyOrderWithSignedAndUnsignedWriters) {
  // With every list empty and no network pointer, each of the six lists is written as [] and the
  // networkStats key is left out.
  handler.onStats(TavroStats{});
  EXPECT_EQ(single().json,
            R"({"audioPublishStats":[],"audioSubscribeStats":[],"videoPublishStats":[],)"
            R"("videoSubscribeStats":[],"dataMsgPublishStats":[],"dataMsgSubscribeStats":[]})");

  const TavroMediaStats audioPublish{-1, 4294967295u, 18446744073709551615ULL, 3000000000u, 9};
  const TavroMediaStats audioSubscribe{0, 1, 2, 3, 4};
  const TavroMediaStats videoPublish{1, 10, 20, 30, 40};
  const TavroMediaStats videoSubscribe[] = {{1, 11, 21, 31, 41}, {2, 12, 22, 32, 2147483648u}};
  const TavroDataMsgStats dataPublish{5, 6, 7};
  const TavroDataMsgStats dataSubscribe{-8, 2147483648u, 4294967296ULL};
  const TavroNetworkStats network{4294967295u, 1, 2, 3, 4, 5};
  TavroStats stats{};
  stats.audioPublishStats = &audioPublish;
  stats.audioPublishCount = 1;
  stats.audioSubscribeStats = &audioSubscribe;
  stats.audioSubscribeCount = 1;
  stats.videoPublishStats = &videoPublish;
  stats.videoPublishCount = 1;
  stats.videoSubscribeStats = videoSubscribe;
  stats.videoSubscribeCount = 2;
  stats.dataMsgPublishStats = &dataPublish;
  stats.dataMsgPublishCount = 1;
  stats.dataMsgSubscribeStats = &dataSubscribe;
  stats.dataMsgSubscribeCount = 1;
  stats.networkStats = &network;
  handler.onStats(stats);
  // Values past INT32_MAX, such as 4294967295 and 3000000000, are written as unsigned, while
  // trackType -1 and -8 stay signed. Only video subscribe entries write a fifth member
  // (renderFps); the fifth values 9, 4 and 40 of the other media stats do not appear.
  EXPECT_EQ(
      single().json,
      R"({"audioPublishStats":[{"trackType":-1,"bitrate":4294967295,"bytes":18446744073709551615,"encodeVolume":3000000000}],)"
      R"("audioSubscribeStats":[{"trackType":0,"bitrate":1,"bytes":2,"playVolume":3}],)"
      R"("videoPublishStats":[{"trackType":1,"bitrate":10,"bytes":20,"encodeFps":30}],)"
      R"("videoSubscribeStats":[{"trackType":1,"bitrate":11,"bytes":21,"decodeFps":31,"renderFps":41},)"
      R"({"trackType":2,"bitrate":12,"bytes":22,"decodeFps":32,"renderFps":2147483648}],)"
      R"("dataMsgPublishStats":[{"trackType":5,"bitrate":6,"bytes":7}],)"
      R"("dataMsgSubscribeStats":[{"trackType":-8,"bitrate":2147483648,"bytes":4294967296}],)"
      R"("networkStats":{"sendBitrate":4294967295,"sendBytes":1,"recvBitrate":2,"recvBytes":3,"loss":4,"rtt":5}})");
}

// A null list pointer writes [] even with a count of 3 or 1: the pointer decides, not the count.
TEST_F(EventHandlerTest, AListWithoutElementsWritesAnEmptyArrayWhateverItsCount) {
  TavroStats stats{};
  stats.audioPublishCount = 3;
  stats.dataMsgSubscribeCount = 1;
  handler.onStats(stats);
  EXPECT_EQ(single().json,
            R"({"audioPublishStats":[],"audioSubscribeStats":[],"videoPublishStats":[],)"
            R"("videoSubscribeStats":[],"dataMsgPublishStats":[],"dataMsgSubscribeStats":[]})");
}

// A channel under "onStats" gets nothing even for onStats; only the kCallbackKey channel receives
// events, whatever their name.
TEST_F(EventHandlerTest, OnlyTheCallbackKeyReceivesEvents) {
  auto other = std::make_shared<ChannelLog>();
  handler.AddEvent("onStats", keeping(other));
  handler.onStats(TavroStats{});
  EXPECT_EQ(log->queued.size(), 1u);
  EXPECT_TRUE(other->queued.empty());
}

// The earlier channel is released exactly once, and it keeps only the event sent before the swap.
TEST_F(EventHandlerTest, ReRegisteringReleasesTheEarlierChannel) {
  auto second = std::make_shared<ChannelLog>();
  handler.onError(1, "first");
  handler.AddEvent(NodeTavroEventHandler::kCallbackKey, keeping(second));
  handler.onError(2, "second");
  EXPECT_EQ(log->releases, 1);
  ASSERT_EQ(log->queued.size(), 1u);
  ASSERT_EQ(second->queued.size(), 1u);
  EXPECT_EQ(second->queued[0].json, R"({"code":2,"message":"second"})");
}

// RemoveEvent on an unknown name changes nothing. On kCallbackKey it releases the channel, and
// later events are not queued.
TEST_F(EventHandlerTest, RemovingStopsDeliveryAndNamesNeverRegisteredAreNoOps) {
  handler.RemoveEvent("never-registered");
  handler.RemoveEvent(NodeTavroEventHandler::kCallbackKey);
  handler.onWarning(1, nullptr);
  EXPECT_EQ(log->releases, 1);
  EXPECT_TRUE(log->queued.empty());
}

// A second ReleaseAll releases nothing again, since each count stays at 1. A later AddEvent
// registers and delivers as before.
TEST_F(EventHandlerTest, ReleaseAllClosesOnceAndAddEventReopens) {
  auto other = std::make_shared<ChannelLog>();
  handler.AddEvent("other", keeping(other));
  handler.ReleaseAll();
  handler.ReleaseAll();
  EXPECT_EQ(log->releases, 1);
  EXPECT_EQ(other->releases, 1);
  handler.onError(1, nullptr);
  EXPECT_TRUE(log->queued.empty());

  auto reopened = std::make_shared<ChannelLog>();
  handler.AddEvent(NodeTavroEventHandler::kCallbackKey, keeping(reopened));
  handler.onError(2, nullptr);
  EXPECT_EQ(reopened->queued.size(), 1u);
}

// Channels are dropped without Release, so the count stays 0, and events after it go nowhere.
TEST_F(EventHandlerTest, AbandonAllDropsChannelsUnreleased) {
  handler.AbandonAll();
  handler.onError(1, nullptr);
  EXPECT_EQ(log->releases, 0);
  EXPECT_TRUE(log->queued.empty());
}

// The old channel is released before the factory runs, so a throwing factory leaves the key empty
// with the old channel already released, and the exception reaches AddEvent's caller.
TEST_F(EventHandlerTest, AFailedChannelReachesTheCallerAfterTheOldOneWasReleased) {
  EXPECT_THROW(handler.AddEvent(NodeTavroEventHandler::kCallbackKey,
                                [] () -> std::unique_ptr<EventChannel> { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(log->releases, 1);
  handler.onError(1, nullptr);  // nothing registered, and the lock is free again
  EXPECT_TRUE(log->queued.empty());
}

// A refused Send and a throwing Send both drop their event without throwing out of the handler.
// single() then sees only the last event, so neither the refused nor the failed ones left anything
// in the log.
TEST_F(EventHandlerTest, RefusedAndFailedEventsAreDroppedQuietly) {
  log->refuse = true;
  handler.onError(1, nullptr);
  log->refuse = false;
  log->failOnSend = true;
  EXPECT_NO_THROW(handler.onDataMsg({nullptr, 1}));
  EXPECT_NO_THROW(handler.onStats(TavroStats{}));
  log->failOnSend = false;
  handler.onError(2, nullptr);
  EXPECT_EQ(single().json, R"({"code":2,"message":""})");
}

}  // namespace
}  // namespace tavro::electron
