// What an observed frame delivers: its JSON, and the bytes the frame
// describes, counted in 64 bits so that no size can wrap into an overrun.
#include "media-bridge/frame_events.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

#include "media-bridge/node_tavro_frame_observers.h"

namespace tavro::electron {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills the bytes with first, first+1, and so on, wrapping past 255 because the element is
// uint8_t: sequence(3, 254) gives 254, 255, 0. Each slice of a sequence therefore shows both how
// many bytes were taken and where they began.
Bytes sequence(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// pushSequence is set but missing from the expected text, so AudioFrameJson leaves it out. The
// negative channel count and the timestamp are written digit for digit, and the bool as the
// literal true.
TEST(AudioFrameEvent, JsonMembersInOrder) {
  TavroAudioFrameData frame{};
  frame.numOfSamples = 480;
  frame.bytesPerSample = 2;
  frame.numOfChannels = -1;
  frame.samplesPerSec = 48000;
  frame.pushSequence = 99;
  frame.timeStamp = -1099511627776;
  frame.autoGenMute = true;
  EXPECT_EQ(AudioFrameJson(3, frame),
            R"({"trackType":3,"numOfSamples":480,"bytesPerSample":2,"numOfChannels":-1,)"
            R"("samplesPerSec":48000,"timeStamp":-1099511627776,"autoGenMute":true})");
}

// Without a positive dataSize, the count is numOfSamples * bytesPerSample * numOfChannels, e.g. 10
// * 2 * 2 = 40 for dataSize -4. 65536 * 65537 is 4,295,032,832, which a 32-bit product would wrap
// to 65,536. 2^30 * 4 would wrap to 0. Both must give no bytes.
TEST(AudioFrameEvent, ByteCountIsTheDataSizeOrTheProduct) {
  const Bytes samples = sequence(1000, 0);
  const struct {
    const char* what;
    bool data;
    std::int32_t dataSize, numOfSamples, bytesPerSample, numOfChannels;
    std::size_t expected;
  } cases[] = {
      {"data size 0 takes the product", true, 0, 480, 2, 1, 960},
      {"a data size of 1 or more wins", true, 7, 480, 2, 1, 7},
      {"a negative data size takes the product", true, -4, 10, 2, 2, 40},
      {"no data, no bytes", false, 7, 480, 2, 1, 0},
      {"a product below 1 gives none", true, 0, -480, 2, 1, 0},
      {"a product past 32 bits that wraps positive gives none", true, 0, 65536, 65537, 1, 0},
      {"a product that would wrap to 0 in 32 bits gives none", true, 0, 1 << 30, 4, 1, 0},
  };
  // Every expected count is at most 1000, the size of samples, so a correct AudioFrameBytes never
  // reads past the buffer here.
  for (const auto& c : cases) {
    TavroAudioFrameData frame{};
    frame.data = c.data ? samples.data() : nullptr;
    frame.dataSize = c.dataSize;
    frame.numOfSamples = c.numOfSamples;
    frame.bytesPerSample = c.bytesPerSample;
    frame.numOfChannels = c.numOfChannels;
    // Comparing against a prefix of samples checks the count and also that the copy starts at
    // frame.data.
    EXPECT_EQ(AudioFrameBytes(frame), Bytes(samples.begin(), samples.begin() + c.expected)) << c.what;
  }
}

// trackType and strideV are negative and written signed. The order is trackType, format, size, the
// three strides, then timeStamp; the plane pointers are not part of the text.
TEST(VideoFrameEvent, JsonMembersInOrder) {
  TavroVideoFrame frame{};
  frame.format = 1;
  frame.width = 1920;
  frame.height = 1080;
  frame.strideY = 1920;
  frame.strideU = 960;
  frame.strideV = -960;
  frame.timeStamp = 9007199254740993;
  EXPECT_EQ(VideoFrameJson(-2, frame),
            R"({"trackType":-2,"format":1,"width":1920,"height":1080,"strideY":1920,)"
            R"("strideU":960,"strideV":-960,"timeStamp":9007199254740993})");
}

TEST(VideoFrameEvent, ThreePlanesTakeTheirRowsInOrder) {
  // Height 5: five Y rows, two rows each of U and V (5 / 2 rounds down).
  const Bytes y = sequence(4 * 5, 0);
  const Bytes u = sequence(2 * 2 + 2, 100);  // one row more than is read
  // Stride 3 times the two chroma rows is 6 bytes, all of v.
  const Bytes v = sequence(3 * 2, 200);
  TavroVideoFrame frame{};
  frame.format = kTavroVideoFormatI420;
  frame.height = 5;
  frame.dataY = y.data();
  frame.dataU = u.data();
  frame.dataV = v.data();
  frame.strideY = 4;
  frame.strideU = 2;
  frame.strideV = 3;
  // The expected bytes are 20 Y bytes, then 4 U bytes (2 rows of stride 2), then the 6 V bytes: 30
  // in all. width is left at 0, so rows are measured by stride, not by width.
  Bytes expected = y;
  expected.insert(expected.end(), u.begin(), u.begin() + 4);
  expected.insert(expected.end(), v.begin(), v.end());
  EXPECT_EQ(VideoFrameBytes(frame), expected);
}

// Each case sets both a packed block and planes. strideU and strideV are always 2, so only format,
// the pointers, dataSize, height and strideY decide which bytes come out.
TEST(VideoFrameEvent, OtherFramesTakeTheirPackedBytesOrNone) {
  const Bytes packed = sequence(16, 1);
  const Bytes plane = sequence(16, 50);
  const struct {
    const char* what;
    std::int32_t format;
    bool data, dataY, dataU, dataV;
    std::int32_t dataSize, height, strideY;
    Bytes expected;
  } cases[] = {
      {"format 1 without a V plane falls back to the packed bytes", 1, true, true, true, false, 16, 2, 4, packed},
      {"another format takes dataSize bytes", 4, true, true, true, true, 5, 2, 4, Bytes(packed.begin(), packed.begin() + 5)},
      {"another format with dataSize 0 has none", 4, true, false, false, false, 0, 2, 4, {}},
      {"no data pointer, no bytes", 4, false, false, false, false, 5, 2, 4, {}},
      {"a negative stride gives none", 1, true, true, true, true, 16, 2, -4, {}},
      {"a negative height gives none", 1, true, true, true, true, 16, -3, 4, {}},
      {"planes past what 32 bits describe give none", 1, true, true, true, true, 16, 2147483647, 4, {}},
  };
  // A negative stride or height, or a Y plane of 2147483647 rows of 4 bytes (over 8.5 billion
  // bytes in 64 bits), gives no bytes. It does not fall back to the 16 packed bytes, as the
  // format-1 case without a V plane does.
  for (const auto& c : cases) {
    TavroVideoFrame frame{};
    frame.format = c.format;
    frame.data = c.data ? packed.data() : nullptr;
    frame.dataSize = c.dataSize;
    frame.dataY = c.dataY ? plane.data() : nullptr;
    frame.dataU = c.dataU ? plane.data() : nullptr;
    frame.dataV = c.dataV ? plane.data() : nullptr;
    frame.height = c.height;
    frame.strideY = c.strideY;
    frame.strideU = frame.strideV = 2;
    EXPECT_EQ(VideoFrameBytes(frame), c.expected) << c.what;
  }
}

// Copies of the payload's fields, kept so they stay readable after Send resets the payload.
struct KeptEvent {
  std::string name;
  std::string json;
  Bytes bytes;
  bool hasBinary;
  bool isFrame;
};

// Appends each payload in the order Send is called, then frees it and reports success. kept
// therefore lists the callbacks in the order they fired.
class KeepingChannel final : public EventChannel {
 public:
  explicit KeepingChannel(std::vector<KeptEvent>& kept) : kept_(kept) {}
  bool Send(std::unique_ptr<EventPayload>& payload) override {
    kept_.push_back(
        {payload->eventName, payload->json, payload->bytes, payload->hasBinary, payload->isFrame});
    payload.reset();
    return true;
  }
  void Release() override {}

 private:
  std::vector<KeptEvent>& kept_;
};

// Both frames have null data, so each event carries no bytes, yet every one is still marked
// hasBinary. The callbacks without a track-type argument are expected to report 0 for audio and 1
// for captured video.
TEST(FrameObservers, EachCallbackFiresItsOwnNameAndTrackType) {
  std::vector<KeptEvent> kept;
  NodeTavroEventHandler handler;
  handler.AddEvent(NodeTavroEventHandler::kCallbackKey,
                   [&] { return std::make_unique<KeepingChannel>(kept); });
  NodeTavroAudioFrameObserver audio(&handler);
  NodeTavroVideoFrameObserver video(&handler);
  const TavroAudioFrameData sound{};
  TavroVideoFrame picture{};
  audio.onCapturedAudioFrame(sound);
  audio.onProcessCapturedAudioFrame(sound);
  audio.onPublishAudioFrame(TavroTrackType{7}, sound);
  audio.onPlaybackAudioFrame(sound);
  EXPECT_FALSE(video.onCapturedVideoFrame(picture));
  EXPECT_FALSE(video.onPreEncodeVideoFrame(TavroTrackType{-3}, picture));
  EXPECT_FALSE(video.onRemoteVideoFrame(TavroTrackType{5}, picture));
  const std::pair<const char*, const char*> expected[] = {
      {"onCapturedAudioFrame", R"({"trackType":0,)"},
      {"onProcessCapturedAudioFrame", R"({"trackType":0,)"},
      {"onPublishAudioFrame", R"({"trackType":7,)"},
      {"onPlaybackAudioFrame", R"({"trackType":0,)"},
      {"onCapturedVideoFrame", R"({"trackType":1,)"},
      {"onPreEncodeVideoFrame", R"({"trackType":-3,)"},
      {"onRemoteVideoFrame", R"({"trackType":5,)"},
  };
  ASSERT_EQ(kept.size(), std::size(expected));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].name, expected[i].first);
    EXPECT_TRUE(kept[i].json.starts_with(expected[i].second)) << kept[i].json;
    EXPECT_TRUE(kept[i].hasBinary);
    EXPECT_TRUE(kept[i].isFrame) << "a newer frame may stand for it";
    EXPECT_TRUE(kept[i].bytes.empty());
  }
}

// Reaching for the missing handler would end the process: each callback must
// come back, the video one answering false.
TEST(FrameObserversDeathTest, WithoutAHandlerFramesAreDropped) {
  // The block runs in a child process. It exits with 0 only if both observers return without a
  // handler and the video callback answers false. A crash or the answer true gives another outcome
  // and fails the test.
  EXPECT_EXIT(
      {
        NodeTavroAudioFrameObserver audio(nullptr);
        audio.onCapturedAudioFrame(TavroAudioFrameData{});
        NodeTavroVideoFrameObserver video(nullptr);
        TavroVideoFrame picture{};
        std::_Exit(video.onCapturedVideoFrame(picture) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavro::electron
