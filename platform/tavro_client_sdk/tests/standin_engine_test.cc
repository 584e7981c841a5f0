// The real-time SDK stand-in keeps its side of the contract: one engine at a
// time, calls noted as received, listener and observers called from its own
// threads and never after destroy, and its loopbacks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/testing/run_loop_test_access.h"
#include "platform/tavro_client_sdk/tavro_client_engine.h"
#include "platform/tavro_client_sdk/testing/tavro_sdk_testing.h"

namespace korvo::platform {
namespace {

using namespace tavro;
using namespace korvo::platform::testing;

// Notes each callback's name and thread; waits for a number of them.
class RecordingListener final : public TavroEngineEventListener,
                                public TavroAudioFrameObserver,
                                public TavroVideoFrameObserver {
 public:
  // One noted callback: its name, the thread it ran on, a number the callback passes on (a code,
  // status, state, size or track type), and any bytes it copied out.
  struct Seen {
    std::string what;
    std::thread::id thread;
    std::int64_t value = 0;
    Bytes bytes;
  };

  void onError(std::int32_t code, const char*) override { note("onError", code); }
  void onWarning(std::int32_t code, const char*) override { note("onWarning", code); }
  void onConnectionStatusChange(TavroConnectionStatus status) override {
    note("onConnectionStatusChange", status);
  }
  void onStats(const TavroStats&) override { note("onStats"); }
  void onAudioDeviceStateChanged(const TavroAudioDeviceState&) override { note("audioDevice"); }
  void onAudioDeviceRouteChanged(std::int32_t) override { note("route"); }
  void onAudioFileState(const TavroAudioFileState& state) override {
    // The file's id goes into the name, so a test can tell which file reported, and the state code
    // goes into value.
    note(std::string("file ") + state.fileId, state.stateCode);
  }
  void onLocalAudioVolumeIndication(const TavroAudioVolume&) override { note("volume"); }
  void onVideoDeviceStateChanged(const TavroVideoDeviceState&) override { note("videoDevice"); }
  void onDataMsg(const TavroDataMsg& message) override {
    // The bytes are copied while the callback runs, so the record does not depend on the sender's
    // buffer afterwards.
    note("onDataMsg", static_cast<std::int64_t>(message.size),
         Bytes(message.data, message.data + message.size));
  }
  void onCapturedAudioFrame(const TavroAudioFrameData&) override { note("capturedAudio"); }
  void onProcessCapturedAudioFrame(const TavroAudioFrameData&) override { note("processedAudio"); }
  void onPublishAudioFrame(TavroTrackType trackType, const TavroAudioFrameData& frame) override {
    // Keeps the track type as value and exactly dataSize bytes of the frame.
    note("onPublishAudioFrame", trackType, Bytes(frame.data, frame.data + frame.dataSize));
  }
  void onPlaybackAudioFrame(const TavroAudioFrameData&) override { note("playbackAudio"); }
  bool onCapturedVideoFrame(TavroVideoFrame&) override {
    note("onCapturedVideoFrame");
    // Returning true lets the observer test see this answer come back through fireTavroVideoFrame.
    return true;
  }
  // Copies the planes in Y, U, V order: height rows of Y and height / 2 rows of each chroma plane,
  // each row taken at its stride. For the 4x2 frame pushed below, that is 4 * 2 + 2 * 1 + 2 * 1 =
  // 12 bytes.
  bool onPreEncodeVideoFrame(TavroTrackType trackType, TavroVideoFrame& frame) override {
    Bytes bytes;
    const std::int64_t rows = frame.height;
    bytes.insert(bytes.end(), frame.dataY, frame.dataY + frame.strideY * rows);
    bytes.insert(bytes.end(), frame.dataU, frame.dataU + frame.strideU * (rows / 2));
    bytes.insert(bytes.end(), frame.dataV, frame.dataV + frame.strideV * (rows / 2));
    note("onPreEncodeVideoFrame", trackType, std::move(bytes));
    return false;
  }
  bool onRemoteVideoFrame(TavroTrackType, TavroVideoFrame&) override { return false; }

  // Blocks until at least count callbacks have arrived or 10 seconds pass, then returns a copy of
  // everything seen. On timeout the expectation fails but the shorter list still comes back, so
  // callers check its size themselves.
  std::vector<Seen> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; }));
    return seen_;
  }
  // A copy taken under the lock, so a test can read it while other threads keep calling back.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Appends under the lock and notifies after releasing it, so a woken waitFor does not block
  // straight away on the mutex.
  void note(std::string what, std::int64_t value = 0, Bytes bytes = {}) {
    Seen seen{std::move(what), std::this_thread::get_id(), value, std::move(bytes)};
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(std::move(seen));
    }
    arrived_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Seen> seen_;
};

class StandInEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { resetTavroSdk(); }
  void TearDown() override {
    TavroClientEngine::destroy();
    resetTavroSdk();
  }

  TavroClientEngine* create() {
    // The listener is the fixture member, which outlives TearDown's destroy, so no callback can
    // reach a destroyed listener.
    return TavroClientEngine::createEngine(TavroCreateConfig{"", false, ""}, &listener_);
  }

  RecordingListener listener_;
};

// With failure armed, create returns null. Once disarmed, one engine is made, and a second create
// while it lives returns null. destroy answers the armed -9 yet still ends the engine, so a fresh
// create succeeds.
TEST_F(StandInEngineTest, OneEngineAtATimeAndArmedFailures) {
  setTavroCreateFails(true);
  EXPECT_EQ(create(), nullptr);
  setTavroCreateFails(false);
  TavroClientEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  RecordingListener other;
  EXPECT_EQ(TavroClientEngine::createEngine({"", false, ""}, &other), nullptr);
  setTavroStatus("destroy", -9);
  EXPECT_EQ(TavroClientEngine::destroy(), -9);
  EXPECT_FALSE(tavroEngineLives());
  EXPECT_NE(create(), nullptr);
}

TEST_F(StandInEngineTest, NotesCreateConfigTextsAndTheListener) {
  const char workDir[] = "/work/dir";
  ASSERT_NE(TavroClientEngine::createEngine({workDir, true, "x=1"}, &listener_), nullptr);
  const auto calls = tavroCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "createEngine");
  EXPECT_EQ(std::get<std::string>(*calls[0].find("workDir")), "/work/dir");
  EXPECT_EQ(std::get<bool>(*calls[0].find("enableDumpAudio")), true);
  EXPECT_EQ(std::get<std::string>(*calls[0].find("extras")), "x=1");
  // The noted address is compared with the pointer converted to the listener base, which in a
  // class with three bases need not equal &listener_ itself.
  EXPECT_EQ(std::get<Address>(*calls[0].find("listener")).value,
            reinterpret_cast<std::uintptr_t>(static_cast<TavroEngineEventListener*>(&listener_)));
}

TEST_F(StandInEngineTest, AnswersArmedStatusesAndNotesRecordsFieldByField) {
  TavroClientEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  setTavroStatus("setAudioEncoderConfig", -4);
  // 2^40 does not fit in 32 bits, so a truncated result would show up here.
  setTavroResult64("getAudioFileDuration", std::int64_t{1} << 40);
  const TavroAudioCodecConfig codec{7, 2, 44100, 2, 64000};
  EXPECT_EQ(engine->setAudioEncoderConfig(&codec), -4);
  EXPECT_EQ(engine->getAudioFileDuration("file-1"), std::int64_t{1} << 40);
  // The second endpoint mixes a negative number with an empty text, to check that each field of
  // each record is noted on its own.
  const TavroRelayEndpoint endpoints[] = {{2, "relay.example", 443}, {-1, "", 0}};
  // Null pointers are given with zero counts; they must be noted as NullPointer rather than as an
  // empty list.
  const TavroConnectConfig connect{"token", "sid", "", nullptr, endpoints, 2, nullptr, 0, nullptr, 0};
  EXPECT_EQ(engine->connect(&connect), 0);

  const auto calls = tavroCalls();
  // Four calls in call order: createEngine, the encoder config, the duration query, then connect.
  // That order fixes indices 1 to 3 below.
  ASSERT_EQ(calls.size(), 4u);
  const RecordedCall& encoder = calls[1];
  EXPECT_EQ(encoder.operation, "setAudioEncoderConfig");
  EXPECT_EQ(std::get<std::int64_t>(*encoder.find("sampleRate")), 44100);
  EXPECT_EQ(std::get<std::int64_t>(*encoder.find("bitrate")), 64000);
  EXPECT_EQ(std::get<std::string>(*calls[2].find("id")), "file-1");
  const RecordedCall& connected = calls[3];
  EXPECT_TRUE(std::holds_alternative<NullPointer>(*connected.find("workspaceIdHash")));
  EXPECT_TRUE(std::holds_alternative<NullPointer>(*connected.find("publishTracks")));
  // A list of records whose fields are addressed by position: field 0 is the leading number, 1 the
  // host and 2 the port.
  const auto& relays = std::get<RecordList>(*connected.find("relayEndpoints"));
  ASSERT_EQ(relays.size(), 2u);
  EXPECT_EQ(std::get<std::string>(relays[0][1].value), "relay.example");
  EXPECT_EQ(std::get<std::int64_t>(relays[0][2].value), 443);
  EXPECT_EQ(std::get<std::int64_t>(relays[1][0].value), -1);
}

TEST_F(StandInEngineTest, ConnectAndDisconnectReportTheirStatusFromTheEventThread) {
  TavroClientEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  const TavroConnectConfig config{"t", "s", "", nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
  ASSERT_EQ(engine->connect(&config), 0);
  ASSERT_EQ(engine->disconnect(), 0);
  // connect yields connecting then connected, and disconnect yields disconnected. All three arrive
  // on a thread other than the test's.
  const auto seen = listener_.waitFor(3);
  ASSERT_EQ(seen.size(), 3u);
  const std::int64_t expected[] = {kTavroConnectionConnecting, kTavroConnectionConnected,
                                   kTavroConnectionDisconnected};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].what, "onConnectionStatusChange");
    EXPECT_EQ(seen[i].value, expected[i]);
    EXPECT_NE(seen[i].thread, std::this_thread::get_id());
  }
  // A refused connect reports nothing.
  setTavroStatus("connect", -1);
  EXPECT_EQ(engine->connect(&config), -1);
  // The error is checked right after fireTavroEvent returns, so its callback has already run. A
  // count of 4 then shows the refused connect reported no status change.
  ASSERT_TRUE(fireTavroEvent([](TavroEngineEventListener& l) { l.onError(99, nullptr); }));
  EXPECT_EQ(listener_.seen().back().what, "onError");
  EXPECT_EQ(listener_.seen().size(), 4u);
}

// The first send, made before echo is set, calls nothing back, so exactly one onDataMsg is
// expected, from the second send.
TEST_F(StandInEngineTest, EchoesDataMessagesOnlyWhenAsked) {
  TavroClientEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  const std::uint8_t bytes[] = {1, 2, 3};
  const TavroDataMsg message{bytes, sizeof bytes};
  ASSERT_EQ(engine->sendDataMsg(&message), 0);
  setTavroDataMsgEcho(true);
  ASSERT_EQ(engine->sendDataMsg(&message), 0);
  const auto seen = listener_.waitFor(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].bytes, (Bytes{1, 2, 3}));
  const auto calls = tavroCalls();
  // calls[1] is the first, unechoed send. It is noted both as the caller's pointer and as a copy
  // of its three bytes.
  EXPECT_EQ(std::get<Address>(*calls[1].find("data")).value, reinterpret_cast<std::uintptr_t>(bytes));
  EXPECT_EQ(std::get<Bytes>(*calls[1].find("bytes")), (Bytes{1, 2, 3}));
}

TEST_F(StandInEngineTest, PushedFramesReachAnObserverThatIsSetAndEnabled) {
  TavroClientEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  // 4x2 three-plane frame: Y 8 bytes, U and V 2 bytes each.
  const std::uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30, 31};
  TavroVideoFrame frame{};
  frame.format = kTavroVideoFormatI420;
  frame.width = 4;
  frame.height = 2;
  frame.dataY = pixels;
  frame.dataU = pixels + 8;
  frame.dataV = pixels + 10;
  frame.strideY = 4;
  frame.strideU = frame.strideV = 2;
  ASSERT_EQ(engine->setVideoFrameObserver(&listener_), 0);
  // Pushed with the observer set but not yet enabled, so it calls nothing. The only video callback
  // expected carries track 7.
  ASSERT_EQ(engine->pushExternalVideoCapturedFrame(1, &frame), 0);  // not enabled yet
  const TavroVideoFrameObserverConfig observerConfig{1, 0, 0, false};
  ASSERT_EQ(engine->enableVideoFrameObserver(true, 0, &observerConfig), 0);
  ASSERT_EQ(engine->pushExternalVideoCapturedFrame(7, &frame), 0);

  ASSERT_EQ(engine->setAudioFrameObserver(&listener_), 0);
  const TavroAudioFrameObserverConfig audioConfig{48000, 1, 0};
  ASSERT_EQ(engine->enableAudioFrameObserver(true, 0, &audioConfig), 0);
  // The 3 in the first field is what comes back as the track type in onPublishAudioFrame.
  const TavroAudioExternalStreamConfig stream{3, 1, 1, 48000, 100, 100, 600000, false};
  ASSERT_EQ(engine->addAudioExternalStream("s", &stream), 0);
  const std::uint8_t samples[4] = {9, 8, 7, 6};
  TavroAudioFrameData audio{};
  audio.data = samples;
  audio.dataSize = 4;
  ASSERT_EQ(engine->pushAudioExternalStreamData("s", &audio), 0);

  // Exactly two callbacks: the video frame pushed with track 7, then the audio data.
  const auto seen = listener_.waitFor(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].what, "onPreEncodeVideoFrame");
  EXPECT_EQ(seen[0].value, 7);
  // Y, U and V lie one after another in pixels, so the copied planes equal the whole 12-byte
  // array.
  EXPECT_EQ(seen[0].bytes, Bytes(pixels, pixels + 12));
  EXPECT_EQ(seen[1].what, "onPublishAudioFrame");
  EXPECT_EQ(seen[1].value, 3);
  EXPECT_EQ(seen[1].bytes, (Bytes{9, 8, 7, 6}));
  const auto state = tavroObserverState();
  EXPECT_TRUE(state.videoSet && state.videoEnabled && state.audioSet && state.audioEnabled);
}

TEST_F(StandInEngineTest, AnObserverTakenAwayIsNotCalledAgain) {
  TavroClientEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->setVideoFrameObserver(&listener_), 0);
  // While an observer is set, fireTavroVideoFrame returns its answer, and RecordingListener
  // answers true.
  EXPECT_EQ(fireTavroVideoFrame([](TavroVideoFrameObserver& o) {
              TavroVideoFrame frame{};
              return o.onCapturedVideoFrame(frame);
            }),
            std::optional<bool>(true));
  ASSERT_EQ(engine->setVideoFrameObserver(nullptr), 0);
  // After the observer is cleared, nothing is called and the result is nullopt, which a test can
  // tell apart from a false answer.
  EXPECT_EQ(fireTavroVideoFrame([](TavroVideoFrameObserver&) { return true; }), std::nullopt);
  // No audio observer was set in this test, so firing an audio frame calls nothing and reports
  // false.
  EXPECT_FALSE(fireTavroAudioFrame([](TavroAudioFrameObserver&) {}));
}

TEST_F(StandInEngineTest, DestroyRunsTheArmedEventThenNothingMore) {
  ASSERT_NE(create(), nullptr);
  setTavroEventDuringDestroy([](TavroEngineEventListener& l) { l.onWarning(77, "ending"); });
  // Waits for at least five pumped events, so destroy happens while events are still flowing.
  ASSERT_TRUE(startTavroEventPump());
  listener_.waitFor(5);
  TavroClientEngine::destroy();
  // The armed warning runs during destroy, so it is already in this snapshot taken right after
  // destroy returns.
  const auto atDestroy = listener_.seen();
  ASSERT_FALSE(atDestroy.empty());
  EXPECT_TRUE(std::any_of(atDestroy.begin(), atDestroy.end(),
                          [](const auto& s) { return s.what == "onWarning" && s.value == 77; }));
  // Once destroy has returned, firing and starting a pump are both refused. The count is unchanged
  // 20 ms later, so no stray callback arrived.
  EXPECT_FALSE(fireTavroEvent([](TavroEngineEventListener& l) { l.onError(1, nullptr); }));
  EXPECT_FALSE(startTavroEventPump());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(listener_.seen().size(), atDestroy.size());
}

TEST_F(StandInEngineTest, FiresFromSeveralThreadsAtOnce) {
  ASSERT_NE(create(), nullptr);
  ASSERT_TRUE(fireTavroEventsOnThreads(4, [](int thread, TavroEngineEventListener& l) {
    // Each thread uses its own range of codes, thread * 1000 + i, so thread 2 sends 2000 to 2099.
    for (int i = 0; i < 100; ++i) l.onError(thread * 1000 + i, nullptr);
  }));
  // Taken without waiting, so fireTavroEventsOnThreads must return only after all 400 callbacks
  // have run.
  const auto seen = listener_.seen();
  ASSERT_EQ(seen.size(), 400u);
  std::vector<std::thread::id> threads;
  for (const auto& s : seen) {
    // Collects distinct thread ids. Four means each worker delivered its callbacks on its own
    // thread.
    if (std::find(threads.begin(), threads.end(), s.thread) == threads.end()) threads.push_back(s.thread);
  }
  EXPECT_EQ(threads.size(), 4u);
}

TEST_F(StandInEngineTest, AnAudioFileKeepsItsPositionOnTheMainLoopClock) {
  using std::chrono::milliseconds;
  auto clock = std::make_shared<testing::ManualClock>();
  // The main run loop gets a manual clock, so the file position moves only when the test advances
  // it. The steady clock is put back at the end.
  RunLoopTestAccess::setClock(RunLoop::main(), clock);
  TavroClientEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  // -1 is the answer for a file that is not playing. While intro plays, the position is worked out
  // from the clock instead.
  setTavroResult64("getAudioFileCurrentPosition", -1);
  const TavroAudioFileConfig config{"intro.wav", -1, 1500, 100, 100};
  ASSERT_EQ(engine->startAudioFile("intro", &config), 0);
  // The 1500 given in the config is the starting position.
  EXPECT_EQ(engine->getAudioFileCurrentPosition("intro"), 1500);
  clock->advance(milliseconds(250));
  // 1500 + 250 ms = 1750.
  EXPECT_EQ(engine->getAudioFileCurrentPosition("intro"), 1750);
  ASSERT_EQ(engine->pauseAudioFile("intro"), 0);
  ASSERT_EQ(engine->pauseAudioFile("intro"), 0);  // already paused: no second report
  clock->advance(milliseconds(1000));
  // Paused, so the 1000 ms advance adds nothing.
  EXPECT_EQ(engine->getAudioFileCurrentPosition("intro"), 1750);
  ASSERT_EQ(engine->resumeAudioFile("intro"), 0);
  clock->advance(milliseconds(50));
  // Resumed at 1750 and advanced 50 ms, giving 1800.
  EXPECT_EQ(engine->getAudioFileCurrentPosition("intro"), 1800);
  ASSERT_EQ(engine->setAudioFilePositionMillis("intro", std::int64_t{1} << 40), 0);
  clock->advance(milliseconds(10));
  // 2^40 + 10: the jump is kept in 64 bits, and the clock keeps adding from the new position.
  EXPECT_EQ(engine->getAudioFileCurrentPosition("intro"), (std::int64_t{1} << 40) + 10);
  // A refused operation changes nothing.
  setTavroStatus("setAudioFilePositionMillis", -2);
  EXPECT_EQ(engine->setAudioFilePositionMillis("intro", 0), -2);
  EXPECT_EQ(engine->getAudioFileCurrentPosition("intro"), (std::int64_t{1} << 40) + 10);
  ASSERT_EQ(engine->stopAudioFile("intro"), 0);
  // Once stopped, intro answers the armed -1, just like a file never started.
  EXPECT_EQ(engine->getAudioFileCurrentPosition("intro"), -1);
  EXPECT_EQ(engine->getAudioFileCurrentPosition("other"), -1);
  ASSERT_EQ(engine->stopAudioFile("intro"), 0);  // not played: no report

  // Four reports: playing, paused for the first pause only, playing on resume, and stopped for the
  // first stop only.
  const auto seen = listener_.waitFor(4);
  ASSERT_EQ(seen.size(), 4u);
  const std::int64_t states[] = {kTavroAudioFilePlaying, kTavroAudioFilePaused, kTavroAudioFilePlaying,
                                 kTavroAudioFileStopped};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].what, "file intro") << i;
    EXPECT_EQ(seen[i].value, states[i]) << i;
  }
  RunLoopTestAccess::setClock(RunLoop::main(), steadyClock());
}

TEST_F(StandInEngineTest, WithTheLogOffNothingIsNotedButStatusesAreAnswered) {
  TavroClientEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  // Clearing the log after create and then turning recording off leaves the push and the destroy
  // below as the only calls, and neither is noted.
  resetTavroSdk();
  setTavroRecording(false);
  setTavroStatus("pushExternalVideoCapturedFrame", 3);
  TavroVideoFrame frame{};
  frame.format = 4;
  frame.data = reinterpret_cast<const std::uint8_t*>("abc");
  frame.dataSize = 3;
  // The armed status 3 is still answered with recording off.
  EXPECT_EQ(engine->pushExternalVideoCapturedFrame(1, &frame), 3);
  EXPECT_EQ(TavroClientEngine::destroy(), 0);
  EXPECT_TRUE(tavroCalls().empty());
  resetTavroSdk();
  // After another reset, recording is on again. destroy with no engine alive answers 0 and is
  // noted as one call.
  EXPECT_EQ(TavroClientEngine::destroy(), 0);
  EXPECT_EQ(tavroCalls().size(), 1u);
}

TEST_F(StandInEngineTest, VersionTextIsArmedOrNull) {
  EXPECT_NE(std::string(TavroClientEngine::getVersion()).find("stand-in"), std::string::npos);
  setTavroVersion("9.9.9");
  EXPECT_STREQ(TavroClientEngine::getVersion(), "9.9.9");
  setTavroVersion(std::nullopt);
  // Compared as a pointer because building a std::string from null is not allowed.
  EXPECT_EQ(TavroClientEngine::getVersion(), nullptr);
}

}  // namespace
}  // namespace korvo::platform
