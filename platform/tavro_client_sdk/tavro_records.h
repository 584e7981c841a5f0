// The real-time SDK's records and enumerations, laid out as the framework reads
// and writes them (little-endian, 64-bit pointers). The media bridge fills the
// configuration records on the script thread; the engine hands the event and
// frame records to its listener and observers on its own threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavro {

// Declares the engine's records as plain structs whose byte layout must match what the framework
// reads. Each struct is followed by static_asserts on its size and field offsets, so a reordered,
// added or retyped field fails the build instead of silently shifting what the framework sees.
// Pointer and 64-bit fields take 8 bytes and need 8-byte alignment, which opens padding gaps that
// the asserted offsets make visible. Array pointers are each followed by a count field. The
// enumerations are 32-bit, so they fit the int32 slots the framework reads.
enum TavroConnectionStatus : std::int32_t {
  kTavroConnectionDisconnected = 0,
  kTavroConnectionConnecting = 1,
  kTavroConnectionConnected = 2,
  kTavroConnectionReconnecting = 3,
  kTavroConnectionFailed = 4,
};

// The state codes of onAudioFileState.
enum TavroAudioFileStateCode : std::int32_t {
  // TavroAudioFileState carries its state as a plain int32 stateCode, so these values are compared
  // against that field rather than stored as this type.
  kTavroAudioFileStopped = 0,
  kTavroAudioFilePlaying = 1,
  kTavroAudioFilePaused = 2,
};

// Observer callbacks receive this enum directly, while the records' trackType fields are plain
// int32.
enum TavroTrackType : std::int32_t {
  kTavroTrackAudio = 0,
  kTavroTrackVideo = 1,
};

// Frame format of three planes (Y, U, V) of 8-bit samples.
inline constexpr std::int32_t kTavroVideoFormatI420 = 1;

// workDir fills bytes 0 to 7 and the bool sits at 8. Seven padding bytes move extras to the next
// 8-byte boundary, 16, giving 24 in all.
struct TavroCreateConfig {
  const char* workDir;
  bool enableDumpAudio;
  const char* extras;
};
static_assert(sizeof(TavroCreateConfig) == 24);
static_assert(offsetof(TavroCreateConfig, enableDumpAudio) == 8);
static_assert(offsetof(TavroCreateConfig, extras) == 16);

// A pointer and a 64-bit size, 8 + 8 = 16 bytes, with no gap between them.
struct TavroDataMsg {
  const std::uint8_t* data;
  std::uint64_t size;
};
static_assert(sizeof(TavroDataMsg) == 16);
static_assert(offsetof(TavroDataMsg, size) == 8);

// Connection.

struct TavroRelayEndpoint {
  // routeIndex takes bytes 0 to 3, and 4 padding bytes put the endpoint pointer at 8. port at 16
  // is followed by 4 more padding bytes that round the size to 24, a multiple of 8.
  std::int32_t routeIndex;
  const char* endpoint;
  std::int32_t port;
};
static_assert(sizeof(TavroRelayEndpoint) == 24);
static_assert(offsetof(TavroRelayEndpoint, endpoint) == 8);
static_assert(offsetof(TavroRelayEndpoint, port) == 16);

// Two int32, 8 bytes with no padding; these are the elements of the publishTracks and
// subscribeTracks arrays.
struct TavroTrackParam {
  std::int32_t trackType;
  std::int32_t trackMode;
};
static_assert(sizeof(TavroTrackParam) == 8);
static_assert(offsetof(TavroTrackParam, trackMode) == 4);

// Ten 8-byte fields, so each offset is 8 times the field's position (sid 8, relayEndpoints 32,
// subscribeTrackCount 72) and the size is 80. Each array pointer is immediately followed by its
// 64-bit count.
struct TavroConnectConfig {
  const char* token;
  const char* sid;
  const char* certFingerprint;
  const char* workspaceIdHash;
  const TavroRelayEndpoint* relayEndpoints;
  std::uint64_t relayEndpointCount;
  const TavroTrackParam* publishTracks;
  std::uint64_t publishTrackCount;
  const TavroTrackParam* subscribeTracks;
  std::uint64_t subscribeTrackCount;
};
static_assert(sizeof(TavroConnectConfig) == 80);
static_assert(offsetof(TavroConnectConfig, sid) == 8);
static_assert(offsetof(TavroConnectConfig, certFingerprint) == 16);
static_assert(offsetof(TavroConnectConfig, workspaceIdHash) == 24);
static_assert(offsetof(TavroConnectConfig, relayEndpoints) == 32);
static_assert(offsetof(TavroConnectConfig, relayEndpointCount) == 40);
static_assert(offsetof(TavroConnectConfig, publishTracks) == 48);
static_assert(offsetof(TavroConnectConfig, publishTrackCount) == 56);
static_assert(offsetof(TavroConnectConfig, subscribeTracks) == 64);
static_assert(offsetof(TavroConnectConfig, subscribeTrackCount) == 72);

// Audio capture, playback and codecs.

struct TavroAudioCaptureConfig {
  // The bool at 0 is followed by 3 padding bytes so channel aligns at 4, giving a size of 8.
  bool isExternal;
  std::int32_t channel;
};
static_assert(sizeof(TavroAudioCaptureConfig) == 8);
static_assert(offsetof(TavroAudioCaptureConfig, channel) == 4);

struct TavroAudioPlayerConfig {
  // Same layout as TavroAudioCaptureConfig: bool at 0, padding, channel at 4.
  bool isExternal;
  std::int32_t channel;
};
static_assert(sizeof(TavroAudioPlayerConfig) == 8);
static_assert(offsetof(TavroAudioPlayerConfig, channel) == 4);

struct TavroAudioCodecConfig {
  // Five int32 at 0, 4, 8, 12 and 16 with 4-byte alignment, so there is no trailing padding and
  // the size is 20.
  std::int32_t trackType;
  std::int32_t codecType;
  std::int32_t sampleRate;
  std::int32_t channel;
  std::int32_t bitrate;
};
static_assert(sizeof(TavroAudioCodecConfig) == 20);
static_assert(offsetof(TavroAudioCodecConfig, codecType) == 4);
static_assert(offsetof(TavroAudioCodecConfig, sampleRate) == 8);
static_assert(offsetof(TavroAudioCodecConfig, channel) == 12);
static_assert(offsetof(TavroAudioCodecConfig, bitrate) == 16);

// Video capture, codecs and frames.

struct TavroVideoCaptureConfig {
  // Three int32 end at 12, where the bool goes. Its 13 bytes round up to 16 for 4-byte alignment.
  std::int32_t width;
  std::int32_t height;
  std::int32_t fps;
  bool isExternal;
};
static_assert(sizeof(TavroVideoCaptureConfig) == 16);
static_assert(offsetof(TavroVideoCaptureConfig, height) == 4);
static_assert(offsetof(TavroVideoCaptureConfig, fps) == 8);
static_assert(offsetof(TavroVideoCaptureConfig, isExternal) == 12);

struct TavroVideoCodecConfig {
  // The leading bool is padded to 4, then ten int32 run from 4 to 40, ending at 44, the asserted
  // size.
  bool isExternal;
  std::int32_t trackType;
  std::int32_t codecType;
  std::int32_t width;
  std::int32_t height;
  std::int32_t fps;
  std::int32_t bitrate;
  std::int32_t minBitrate;
  std::int32_t keyframeInterval;
  std::int32_t mirrorMode;
  std::int32_t orientationMode;
};
static_assert(sizeof(TavroVideoCodecConfig) == 44);
static_assert(offsetof(TavroVideoCodecConfig, trackType) == 4);
static_assert(offsetof(TavroVideoCodecConfig, codecType) == 8);
static_assert(offsetof(TavroVideoCodecConfig, width) == 12);
static_assert(offsetof(TavroVideoCodecConfig, height) == 16);
static_assert(offsetof(TavroVideoCodecConfig, fps) == 20);
static_assert(offsetof(TavroVideoCodecConfig, bitrate) == 24);
static_assert(offsetof(TavroVideoCodecConfig, minBitrate) == 28);
static_assert(offsetof(TavroVideoCodecConfig, keyframeInterval) == 32);
static_assert(offsetof(TavroVideoCodecConfig, mirrorMode) == 36);
static_assert(offsetof(TavroVideoCodecConfig, orientationMode) == 40);

// A raw frame: packed bytes in `data`, or (format 1) three planes.
struct TavroVideoFrame {
  // format, width and height fill 0 to 11, and 4 padding bytes put data at 16. dataSize at 24 is
  // padded so dataY starts at 32, followed by dataU at 40 and dataV at 48.
  std::int32_t format;
  std::int32_t width;
  std::int32_t height;
  const std::uint8_t* data;
  std::int32_t dataSize;
  const std::uint8_t* dataY;
  const std::uint8_t* dataU;
  const std::uint8_t* dataV;
  std::int32_t strideY;
  std::int32_t strideU;
  // strideV ends at 68. The alignas(8) on extension moves it to 72. Without it, extension would
  // start at 68 and timeStamp at 144, failing the asserts.
  std::int32_t strideV;
  // Fields of the framework that the bridge neither sets nor reads.
  alignas(8) std::uint8_t extension[76];
  // extension ends at 72 + 76 = 148, and 4 padding bytes bring timeStamp to 152. 152 + 8 gives the
  // asserted size of 160.
  std::int64_t timeStamp;
};
static_assert(sizeof(TavroVideoFrame) == 160);
static_assert(offsetof(TavroVideoFrame, width) == 4);
static_assert(offsetof(TavroVideoFrame, height) == 8);
static_assert(offsetof(TavroVideoFrame, data) == 16);
static_assert(offsetof(TavroVideoFrame, dataSize) == 24);
static_assert(offsetof(TavroVideoFrame, dataY) == 32);
static_assert(offsetof(TavroVideoFrame, dataU) == 40);
static_assert(offsetof(TavroVideoFrame, dataV) == 48);
static_assert(offsetof(TavroVideoFrame, strideY) == 56);
static_assert(offsetof(TavroVideoFrame, strideU) == 60);
static_assert(offsetof(TavroVideoFrame, strideV) == 64);
static_assert(offsetof(TavroVideoFrame, extension) == 72);
static_assert(offsetof(TavroVideoFrame, timeStamp) == 152);

struct TavroEncodedVideoFrame {
  // codec at 0 is padded to 8 for the data pointer. size, width and height sit at 16, 20 and 24.
  // Padding over 28 to 31 puts timeStamp at 32, and the size is 40.
  std::int32_t codec;
  const std::uint8_t* data;
  std::uint32_t size;
  std::int32_t width;
  std::int32_t height;
  std::int64_t timeStamp;
};
static_assert(sizeof(TavroEncodedVideoFrame) == 40);
static_assert(offsetof(TavroEncodedVideoFrame, data) == 8);
static_assert(offsetof(TavroEncodedVideoFrame, size) == 16);
static_assert(offsetof(TavroEncodedVideoFrame, width) == 20);
static_assert(offsetof(TavroEncodedVideoFrame, height) == 24);
static_assert(offsetof(TavroEncodedVideoFrame, timeStamp) == 32);

// Audio files and external streams.

struct TavroAudioFileConfig {
  // fileName fills 0 to 7 and cycles takes 8 to 11. Four padding bytes align startPosMs at 16, and
  // the two volumes at 24 and 28 end exactly at 32.
  const char* fileName;
  std::int32_t cycles;
  std::int64_t startPosMs;
  std::int32_t publishVolume;
  std::int32_t playoutVolume;
};
static_assert(sizeof(TavroAudioFileConfig) == 32);
static_assert(offsetof(TavroAudioFileConfig, cycles) == 8);
static_assert(offsetof(TavroAudioFileConfig, startPosMs) == 16);
static_assert(offsetof(TavroAudioFileConfig, publishVolume) == 24);
static_assert(offsetof(TavroAudioFileConfig, playoutVolume) == 28);

struct TavroAudioExternalStreamConfig {
  // Seven int32 occupy 0 to 27 and enable3A sits at 28. Three padding bytes round the size to 32.
  std::int32_t trackType;
  std::int32_t codecType;
  std::int32_t channels;
  std::int32_t sampleRate;
  std::int32_t playoutVolume;
  std::int32_t publishVolume;
  std::int32_t maxBufferDuration;
  bool enable3A;
};
static_assert(sizeof(TavroAudioExternalStreamConfig) == 32);
static_assert(offsetof(TavroAudioExternalStreamConfig, codecType) == 4);
static_assert(offsetof(TavroAudioExternalStreamConfig, channels) == 8);
static_assert(offsetof(TavroAudioExternalStreamConfig, sampleRate) == 12);
static_assert(offsetof(TavroAudioExternalStreamConfig, playoutVolume) == 16);
static_assert(offsetof(TavroAudioExternalStreamConfig, publishVolume) == 20);
static_assert(offsetof(TavroAudioExternalStreamConfig, maxBufferDuration) == 24);
static_assert(offsetof(TavroAudioExternalStreamConfig, enable3A) == 28);

// Samples pushed into an external stream, or observed by an audio observer.
struct TavroAudioFrameData {
  // The pointer at 0 is followed by five int32 at 8 to 24, then 4 padding bytes so timeStamp lands
  // at 32. dataSize at 40 and the bool at 44 are padded to 48, as the pointer and int64 require
  // 8-byte alignment.
  const std::uint8_t* data;
  std::int32_t numOfSamples;
  std::int32_t bytesPerSample;
  std::int32_t numOfChannels;
  std::int32_t samplesPerSec;
  std::int32_t pushSequence;
  std::int64_t timeStamp;
  std::int32_t dataSize;
  bool autoGenMute;
};
static_assert(sizeof(TavroAudioFrameData) == 48);
static_assert(offsetof(TavroAudioFrameData, numOfSamples) == 8);
static_assert(offsetof(TavroAudioFrameData, bytesPerSample) == 12);
static_assert(offsetof(TavroAudioFrameData, numOfChannels) == 16);
static_assert(offsetof(TavroAudioFrameData, samplesPerSec) == 20);
static_assert(offsetof(TavroAudioFrameData, pushSequence) == 24);
static_assert(offsetof(TavroAudioFrameData, timeStamp) == 32);
static_assert(offsetof(TavroAudioFrameData, dataSize) == 40);
static_assert(offsetof(TavroAudioFrameData, autoGenMute) == 44);

// Observers and volume indication.

struct TavroAudioFrameObserverConfig {
  // Three int32 with 4-byte alignment, 12 bytes and no padding.
  std::int32_t sampleRate;
  std::int32_t channels;
  std::int32_t reserved;
};
static_assert(sizeof(TavroAudioFrameObserverConfig) == 12);
static_assert(offsetof(TavroAudioFrameObserverConfig, channels) == 4);
static_assert(offsetof(TavroAudioFrameObserverConfig, reserved) == 8);

struct TavroVideoFrameObserverConfig {
  // Three int32 end at 12 and the bool sits there. Its 13 bytes round up to 16.
  std::int32_t format;
  std::int32_t alignment;
  std::int32_t reserved;
  bool mirrorApplied;
};
static_assert(sizeof(TavroVideoFrameObserverConfig) == 16);
static_assert(offsetof(TavroVideoFrameObserverConfig, alignment) == 4);
static_assert(offsetof(TavroVideoFrameObserverConfig, reserved) == 8);
static_assert(offsetof(TavroVideoFrameObserverConfig, mirrorApplied) == 12);

struct TavroVolumeIndicationConfig {
  // Two int32, 8 bytes.
  std::int32_t interval;
  std::int32_t smooth;
};
static_assert(sizeof(TavroVolumeIndicationConfig) == 8);
static_assert(offsetof(TavroVolumeIndicationConfig, smooth) == 4);

// Event records.

// An element of the audio and video stats lists. `level` is the volume in
// audio lists and the frame rate in video lists (encode rate when publishing,
// decode rate when subscribing); `renderFps` is set in video subscribe lists.
struct TavroMediaStats {
  // trackType and bitrate share the first 8 bytes, bytes takes 8 to 15, and level and renderFps
  // fill 16 to 23, so there is no padding.
  std::int32_t trackType;
  std::uint32_t bitrate;
  std::uint64_t bytes;
  std::uint32_t level;
  std::uint32_t renderFps;
};
static_assert(sizeof(TavroMediaStats) == 24);
static_assert(offsetof(TavroMediaStats, bitrate) == 4);
static_assert(offsetof(TavroMediaStats, bytes) == 8);
static_assert(offsetof(TavroMediaStats, level) == 16);
static_assert(offsetof(TavroMediaStats, renderFps) == 20);

struct TavroDataMsgStats {
  // Two 4-byte fields then the 64-bit bytes at 8, 16 bytes with no gaps.
  std::int32_t trackType;
  std::uint32_t bitrate;
  std::uint64_t bytes;
};
static_assert(sizeof(TavroDataMsgStats) == 16);
static_assert(offsetof(TavroDataMsgStats, bitrate) == 4);
static_assert(offsetof(TavroDataMsgStats, bytes) == 8);

struct TavroNetworkStats {
  // Each 32-bit bitrate is padded to 8 before its 64-bit byte count: sendBytes at 8, recvBitrate
  // at 16, recvBytes at 24. loss and rtt end at 40 with no tail padding.
  std::uint32_t sendBitrate;
  std::uint64_t sendBytes;
  std::uint32_t recvBitrate;
  std::uint64_t recvBytes;
  std::uint32_t loss;
  std::uint32_t rtt;
};
static_assert(sizeof(TavroNetworkStats) == 40);
static_assert(offsetof(TavroNetworkStats, sendBytes) == 8);
static_assert(offsetof(TavroNetworkStats, recvBitrate) == 16);
static_assert(offsetof(TavroNetworkStats, recvBytes) == 24);
static_assert(offsetof(TavroNetworkStats, loss) == 32);
static_assert(offsetof(TavroNetworkStats, rtt) == 36);

struct TavroStats {
  // Each list pointer is followed by its uint32 count and 4 padding bytes, 16 bytes per pair. Six
  // pairs fill 0 to 95, networkStats sits at 96, and the size is 104.
  const TavroMediaStats* audioPublishStats;
  std::uint32_t audioPublishCount;
  const TavroMediaStats* videoPublishStats;
  std::uint32_t videoPublishCount;
  const TavroDataMsgStats* dataMsgPublishStats;
  std::uint32_t dataMsgPublishCount;
  const TavroMediaStats* audioSubscribeStats;
  std::uint32_t audioSubscribeCount;
  const TavroMediaStats* videoSubscribeStats;
  std::uint32_t videoSubscribeCount;
  const TavroDataMsgStats* dataMsgSubscribeStats;
  std::uint32_t dataMsgSubscribeCount;
  const TavroNetworkStats* networkStats;
};
static_assert(sizeof(TavroStats) == 104);
static_assert(offsetof(TavroStats, audioPublishCount) == 8);
static_assert(offsetof(TavroStats, videoPublishStats) == 16);
static_assert(offsetof(TavroStats, videoPublishCount) == 24);
static_assert(offsetof(TavroStats, dataMsgPublishStats) == 32);
static_assert(offsetof(TavroStats, dataMsgPublishCount) == 40);
static_assert(offsetof(TavroStats, audioSubscribeStats) == 48);
static_assert(offsetof(TavroStats, audioSubscribeCount) == 56);
static_assert(offsetof(TavroStats, videoSubscribeStats) == 64);
static_assert(offsetof(TavroStats, videoSubscribeCount) == 72);
static_assert(offsetof(TavroStats, dataMsgSubscribeStats) == 80);
static_assert(offsetof(TavroStats, dataMsgSubscribeCount) == 88);
static_assert(offsetof(TavroStats, networkStats) == 96);

struct TavroAudioDeviceState {
  // Two int32, state at 0 and reason at 4, 8 bytes.
  std::int32_t state;
  std::int32_t reason;
};
static_assert(sizeof(TavroAudioDeviceState) == 8);
static_assert(offsetof(TavroAudioDeviceState, reason) == 4);

struct TavroVideoDeviceState {
  // Same layout as TavroAudioDeviceState: state at 0, reason at 4, 8 bytes.
  std::int32_t state;
  std::int32_t reason;
};
static_assert(sizeof(TavroVideoDeviceState) == 8);
static_assert(offsetof(TavroVideoDeviceState, reason) == 4);

struct TavroAudioFileState {
  // fileId fills 0 to 7. stateCode at 8, which holds the TavroAudioFileStateCode values, and
  // errorCode at 12 end exactly at 16.
  const char* fileId;
  std::int32_t stateCode;
  std::int32_t errorCode;
};
static_assert(sizeof(TavroAudioFileState) == 16);
static_assert(offsetof(TavroAudioFileState, stateCode) == 8);
static_assert(offsetof(TavroAudioFileState, errorCode) == 12);

struct TavroAudioVolume {
  // A single int32, so the record is 4 bytes.
  std::int32_t volume;
};
static_assert(sizeof(TavroAudioVolume) == 4);

}  // namespace tavro
