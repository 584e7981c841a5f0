#include "platform/tavro_client_sdk/standin_engine.h"

#include <chrono>
#include <memory>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/tavro_client_sdk/record_reading.h"
#include "platform/tavro_client_sdk/standin_state.h"

namespace korvo::platform {
namespace {

using namespace tavro;

// These pin a number to the int64_t or uint64_t alternative of RecordedValue whatever the field's
// own integer type, so tests read every signed field the same way.
RecordedValue signedValue(std::int64_t value) { return value; }
RecordedValue unsignedValue(std::uint64_t value) { return value; }

// The fields of the record `config` points at, or "config": null.
template <class Record, class Describe>
RecordedFields describe(const Record* config, Describe fields) {
  // A null record is noted as one "config" field holding NullPointer, so tests can tell null apart
  // from a record with no fields.
  if (config == nullptr) return {{"config", NullPointer{}}};
  return fields(*config);
}

RecordedFields withId(const char* id, RecordedFields fields) {
  // The id goes first, as copied text, or as NullPointer when the caller passed none.
  fields.insert(fields.begin(), {"id", readText(id)});
  return fields;
}

RecordedValue relayEndpoints(const TavroRelayEndpoint* endpoints, std::uint64_t count) {
  // Entries are read only when the array is non-null, and exactly count of them; connectFields
  // also notes the count, so a test can compare the two.
  if (endpoints == nullptr) return NullPointer{};
  RecordList list;
  for (std::uint64_t i = 0; i < count; ++i) {
    const TavroRelayEndpoint& endpoint = endpoints[i];
    list.push_back({{"routeIndex", signedValue(endpoint.routeIndex)},
                    {"endpoint", readText(endpoint.endpoint)},
                    {"port", signedValue(endpoint.port)}});
  }
  return list;
}

RecordedValue trackParams(const TavroTrackParam* tracks, std::uint64_t count) {
  if (tracks == nullptr) return NullPointer{};
  RecordList list;
  for (std::uint64_t i = 0; i < count; ++i) {
    list.push_back({{"trackType", signedValue(tracks[i].trackType)},
                    {"trackMode", signedValue(tracks[i].trackMode)}});
  }
  return list;
}

template <class Record>
RecordedFields audioChannelFields(const Record& config) {
  // Shared by the capture and player configs, which both carry isExternal and channel.
  return {{"isExternal", config.isExternal}, {"channel", signedValue(config.channel)}};
}

RecordedFields audioCodecFields(const TavroAudioCodecConfig& config) {
  return {{"trackType", signedValue(config.trackType)},
          {"codecType", signedValue(config.codecType)},
          {"sampleRate", signedValue(config.sampleRate)},
          {"channel", signedValue(config.channel)},
          {"bitrate", signedValue(config.bitrate)}};
}

RecordedFields videoCodecFields(const TavroVideoCodecConfig& config) {
  return {{"isExternal", config.isExternal},
          {"trackType", signedValue(config.trackType)},
          {"codecType", signedValue(config.codecType)},
          {"width", signedValue(config.width)},
          {"height", signedValue(config.height)},
          {"fps", signedValue(config.fps)},
          {"bitrate", signedValue(config.bitrate)},
          {"minBitrate", signedValue(config.minBitrate)},
          {"keyframeInterval", signedValue(config.keyframeInterval)},
          {"mirrorMode", signedValue(config.mirrorMode)},
          {"orientationMode", signedValue(config.orientationMode)}};
}

RecordedValue optionalBytes(const std::optional<Bytes>& bytes) {
  if (!bytes) return NullPointer{};
  return *bytes;
}

bool allZero(const std::uint8_t* bytes, std::size_t size) {
  // Noted as one bool, so a test can check that the extension bytes are all zero without recording
  // them.
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

RecordedFields videoFrameFields(const TavroVideoFrame& frame) {
  // Pointers are noted as addresses beside the copied bytes; "bytes" is NullPointer when
  // copyFrameBytes refuses the sizes.
  return {{"format", signedValue(frame.format)},
          {"width", signedValue(frame.width)},
          {"height", signedValue(frame.height)},
          {"data", pointerValue(frame.data)},
          {"dataSize", signedValue(frame.dataSize)},
          {"dataY", pointerValue(frame.dataY)},
          {"dataU", pointerValue(frame.dataU)},
          {"dataV", pointerValue(frame.dataV)},
          {"strideY", signedValue(frame.strideY)},
          {"strideU", signedValue(frame.strideU)},
          {"strideV", signedValue(frame.strideV)},
          {"extensionZero", allZero(frame.extension, sizeof frame.extension)},
          {"timeStamp", signedValue(frame.timeStamp)},
          {"bytes", optionalBytes(copyFrameBytes(frame))}};
}

RecordedFields audioFrameFields(const TavroAudioFrameData& frame) {
  return {{"data", pointerValue(frame.data)},
          {"numOfSamples", signedValue(frame.numOfSamples)},
          {"bytesPerSample", signedValue(frame.bytesPerSample)},
          {"numOfChannels", signedValue(frame.numOfChannels)},
          {"samplesPerSec", signedValue(frame.samplesPerSec)},
          {"pushSequence", signedValue(frame.pushSequence)},
          {"timeStamp", signedValue(frame.timeStamp)},
          {"dataSize", signedValue(frame.dataSize)},
          {"autoGenMute", frame.autoGenMute},
          {"bytes", optionalBytes(copyAudioBytes(frame))}};
}

// A frame the engine keeps after the push returned, with bytes of its own.
struct OwnedVideoFrame {
  // Copied from the pushed frame, then repointed by ownVideoFrame into bytes, so the two must
  // travel together in one shared object.
  TavroVideoFrame frame;
  Bytes bytes;
};

std::shared_ptr<OwnedVideoFrame> ownVideoFrame(const TavroVideoFrame& pushed) {
  // Copies the frame's bytes while the caller's pointers are still valid, then rewrites the
  // frame's pointers into the copy, so the posted media task needs nothing of the caller's.
  auto bytes = copyFrameBytes(pushed);
  if (!bytes) return nullptr;
  auto owned = std::make_shared<OwnedVideoFrame>(OwnedVideoFrame{pushed, std::move(*bytes)});
  TavroVideoFrame& frame = owned->frame;
  // Taken after the bytes were moved into the shared object, so it points at their final place.
  const std::uint8_t* start = owned->bytes.data();
  // Must match the test in copyFrameBytes, since the copy's layout follows it: three planes back
  // to back, or one block.
  const bool planar = frame.format == kTavroVideoFormatI420 && frame.dataY != nullptr &&
                      frame.dataU != nullptr && frame.dataV != nullptr;
  // All four are cleared first, so no pointer into the caller's memory survives in the kept frame.
  frame.data = frame.dataY = frame.dataU = frame.dataV = nullptr;
  if (planar) {
    const std::int64_t rows = frame.height;
    frame.dataY = start;
    // Offsets follow the copy's layout: strideY 8, strideU 4 and height 4 put U at start + 32 and
    // V at start + 32 + 4 × 2 = 40.
    frame.dataU = frame.dataY + std::int64_t{frame.strideY} * rows;
    frame.dataV = frame.dataU + std::int64_t{frame.strideU} * (rows / 2);
  } else {
    frame.data = start;
  }
  return owned;
}

// The audio counterpart of OwnedVideoFrame; pushAudioExternalStreamData points frame.data at
// bytes.
struct OwnedAudioFrame {
  TavroAudioFrameData frame;
  Bytes bytes;
};

RecordedFields connectFields(const TavroConnectConfig& c) {
  // Each count is noted beside the list it bounds, so a test sees both what was claimed and what
  // was read.
  return {{"token", readText(c.token)},
          {"sid", readText(c.sid)},
          {"certFingerprint", readText(c.certFingerprint)},
          {"workspaceIdHash", readText(c.workspaceIdHash)},
          {"relayEndpoints", relayEndpoints(c.relayEndpoints, c.relayEndpointCount)},
          {"relayEndpointCount", unsignedValue(c.relayEndpointCount)},
          {"publishTracks", trackParams(c.publishTracks, c.publishTrackCount)},
          {"publishTrackCount", unsignedValue(c.publishTrackCount)},
          {"subscribeTracks", trackParams(c.subscribeTracks, c.subscribeTrackCount)},
          {"subscribeTrackCount", unsignedValue(c.subscribeTrackCount)}};
}

RecordedFields audioFileFields(const TavroAudioFileConfig& c) {
  return {{"fileName", readText(c.fileName)},
          {"cycles", signedValue(c.cycles)},
          {"startPosMs", signedValue(c.startPosMs)},
          {"publishVolume", signedValue(c.publishVolume)},
          {"playoutVolume", signedValue(c.playoutVolume)}};
}

RecordedFields externalStreamFields(const TavroAudioExternalStreamConfig& c) {
  return {{"trackType", signedValue(c.trackType)},
          {"codecType", signedValue(c.codecType)},
          {"channels", signedValue(c.channels)},
          {"sampleRate", signedValue(c.sampleRate)},
          {"playoutVolume", signedValue(c.playoutVolume)},
          {"publishVolume", signedValue(c.publishVolume)},
          {"maxBufferDuration", signedValue(c.maxBufferDuration)},
          {"enable3A", c.enable3A}};
}

RecordedFields audioObserverFields(const TavroAudioFrameObserverConfig& c) {
  return {{"sampleRate", signedValue(c.sampleRate)},
          {"channels", signedValue(c.channels)},
          {"reserved", signedValue(c.reserved)}};
}

RecordedFields videoObserverFields(const TavroVideoFrameObserverConfig& c) {
  return {{"format", signedValue(c.format)},
          {"alignment", signedValue(c.alignment)},
          {"reserved", signedValue(c.reserved)},
          {"mirrorApplied", c.mirrorApplied}};
}

RecordedFields volumeIndicationFields(const TavroVolumeIndicationConfig& c) {
  return {{"interval", signedValue(c.interval)}, {"smooth", signedValue(c.smooth)}};
}

RecordedFields videoCaptureFields(const TavroVideoCaptureConfig& c) {
  return {{"width", signedValue(c.width)},
          {"height", signedValue(c.height)},
          {"fps", signedValue(c.fps)},
          {"isExternal", c.isExternal}};
}

RecordedFields encodedFrameFields(const TavroEncodedVideoFrame& f) {
  return {{"codec", signedValue(f.codec)},
          {"data", pointerValue(f.data)},
          {"size", unsignedValue(f.size)},
          {"width", signedValue(f.width)},
          {"height", signedValue(f.height)},
          {"timeStamp", signedValue(f.timeStamp)},
          {"bytes", readBytes(f.data, f.size)}};
}

RecordedFields dataMsgFields(const TavroDataMsg& m) {
  return {{"data", pointerValue(m.data)},
          {"size", unsignedValue(m.size)},
          {"bytes", readBytes(m.data, m.size)}};
}

// `first`, then `rest`.
// The main loop's time, which tests step on a manual clock; the steady
// clock's while the system has no descriptors to make the main loop, which is
// then the loop's own clock: no test can have replaced the clock of a loop
// that does not exist.
TimePoint mediaClockNow() {
  try {
    return RunLoop::main().now();
  } catch (const ResourcesUnavailable&) {
    // Only ResourcesUnavailable falls back to the steady clock; any other exception from
    // RunLoop::main() passes to the caller.
    return steadyClock()->now();
  }
}

RecordedFields joined(RecordedFields first, const RecordedFields& rest) {
  // Puts leading scalar arguments before a record's fields, which is how the enable and push
  // operations note them.
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

}  // namespace

StandInEngine::StandInEngine(TavroEngineEventListener* listener) : listener_(listener) {}

// No last event is sent; once destroy() has shut the engine down, this call returns at once.
StandInEngine::~StandInEngine() { shutDown(nullptr); }

void StandInEngine::shutDown(const ListenerCall& lastEvent) {
  // exchange lets only the first caller through, whether destroy() and the destructor or two
  // threads race to shut down.
  if (shutDown_.exchange(true)) return;
  // The last event goes out first, on the still-running event thread, and is waited for, so the
  // listener gets it before any thread stops.
  if (lastEvent) eventThread_.runAndWait([&] { lastEvent(*listener_); });
  // From here on, fireEvent, fireOnThreads and the frame firings refuse new work, startPump
  // refuses to start, and the pump loop ends.
  stopping_ = true;
  stopPump();
  { std::unique_lock gate(callbackGate_); }
  eventThread_.stop();
  mediaThread_.stop();
  // Observers are cleared under the exclusive lock after both threads have stopped, so
  // observerState then reports none.
  std::unique_lock lock(observersMutex_);
  audioObserver_ = nullptr;
  videoObserver_ = nullptr;
}

bool StandInEngine::fireEvent(const ListenerCall& event) {
  if (stopping_) return false;
  // Runs the event on the event thread and waits for it; the result is whatever runAndWait
  // returns.
  return eventThread_.runAndWait([&] { event(*listener_); });
}

// Starts `threads` threads, each handing its index and the listener to body, then joins them all;
// with zero threads nothing runs. Returns false when shutdown began in the meantime.
bool StandInEngine::fireOnThreads(
    int threads, const std::function<void(int thread, TavroEngineEventListener&)>& body) {
  if (stopping_) return false;
  std::vector<std::thread> running;
  for (int thread = 0; thread < threads; ++thread) {
    running.emplace_back([this, &body, thread] {
      // Held for the whole body so that shutDown can wait for it; stopping_ is checked again after
      // taking it.
      std::shared_lock gate(callbackGate_);
      if (!stopping_) body(thread, *listener_);
    });
  }
  for (std::thread& thread : running) thread.join();
  return !stopping_;
}

bool StandInEngine::fireAudioFrame(const std::function<void(TavroAudioFrameObserver&)>& frame) {
  bool delivered = false;
  if (stopping_) return false;
  // Waits for the media thread; delivered is true only if an audio observer was set, whatever
  // audioEnabled_ says.
  mediaThread_.runAndWait([&] {
    std::shared_lock lock(observersMutex_);
    if (audioObserver_ == nullptr) return;
    frame(*audioObserver_);
    delivered = true;
  });
  return delivered;
}

std::optional<bool> StandInEngine::fireVideoFrame(
    const std::function<bool(TavroVideoFrameObserver&)>& frame) {
  // Empty when the engine is stopping or no video observer is set; otherwise it holds the
  // observer's own answer.
  std::optional<bool> answer;
  if (stopping_) return answer;
  mediaThread_.runAndWait([&] {
    std::shared_lock lock(observersMutex_);
    if (videoObserver_ != nullptr) answer = frame(*videoObserver_);
  });
  return answer;
}

bool StandInEngine::startPump() {
  std::lock_guard lock(pumpMutex_);
  // Allows at most one pump thread: a second start, or any start after shutdown began, is refused.
  if (stopping_ || pumping_) return false;
  pumping_ = true;
  pumpThread_ = std::thread([this] { pump(); });
  return true;
}

void StandInEngine::stopPump() {
  // The flag is cleared and the thread joined under the same mutex, so startPump cannot slip in a
  // new thread during the join.
  std::lock_guard lock(pumpMutex_);
  pumping_ = false;
  if (pumpThread_.joinable()) pumpThread_.join();
}

void StandInEngine::pump() {
  std::uint8_t bytes[64];
  for (std::uint64_t sequence = 0; pumping_ && !stopping_; ++sequence) {
    // Byte i of message number sequence is (sequence + i) mod 256: message 3 holds 3, 4, ..., 66,
    // and message 250 wraps to 0 after 255.
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<std::uint8_t>(sequence + i);
    // Called on the pump thread itself with a buffer that is reused for the next message, so the
    // listener must copy whatever it keeps.
    listener_->onDataMsg(TavroDataMsg{bytes, sizeof bytes});
    // Paced, so that a script thread that is not reading cannot make the
    // queue grow without end during a test.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

StandInEngine::ObserverState StandInEngine::observerState() {
  std::shared_lock lock(observersMutex_);
  // Takes one consistent snapshot of both observers and both enable flags under the shared lock.
  return {audioObserver_ != nullptr, audioEnabled_, videoObserver_ != nullptr, videoEnabled_};
}

template <class Fields>
void StandInEngine::note(const char* operation, Fields fields) {
  // fields is a callable that runs only while recording, so copying texts and frame bytes is
  // skipped when nobody records.
  if (tavro_sdk_state::recording()) tavro_sdk_state::record({operation, fields()});
}

template <class Fields>
std::int32_t StandInEngine::answer(const char* operation, Fields fields) {
  note(operation, std::move(fields));
  // The status comes from the state by operation name, whether or not the call was recorded.
  return tavro_sdk_state::status(operation);
}

std::int32_t StandInEngine::answer(const char* operation) {
  return answer(operation, [] { return RecordedFields{}; });
}

void StandInEngine::postEvent(ListenerCall event) {
  // Queued, not waited for: the caller returns before the listener hears of it.
  eventThread_.post([this, event = std::move(event)] { event(*listener_); });
}

void StandInEngine::postFileState(const char* fileId, TavroAudioFileStateCode state) {
  // The id is copied because the caller's text may be gone when the event runs; c_str() is used
  // only for that one listener call.
  postEvent([fileId = std::string(fileId), state](TavroEngineEventListener& listener) {
    listener.onAudioFileState({fileId.c_str(), state, 0});
  });
}

std::int64_t StandInEngine::PlayingFile::positionAt(TimePoint now) const {
  // A paused file stays where it is; a playing one adds the milliseconds elapsed on the media
  // clock: positionMs 1000 with 250 ms since gives 1250.
  if (paused) return positionMs;
  return positionMs + std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

std::int32_t StandInEngine::connect(const TavroConnectConfig* config) {
  const std::int32_t status = answer("connect", [&] { return describe(config, connectFields); });
  if (status == 0) {
    // Connecting and then Connected are sent in one posted task, so the listener sees them in that
    // order within one event task.
    postEvent([](TavroEngineEventListener& listener) {
      listener.onConnectionStatusChange(kTavroConnectionConnecting);
      listener.onConnectionStatusChange(kTavroConnectionConnected);
    });
  }
  return status;
}

std::int32_t StandInEngine::disconnect() {
  const std::int32_t status = answer("disconnect");
  if (status == 0) {
    postEvent([](TavroEngineEventListener& listener) {
      listener.onConnectionStatusChange(kTavroConnectionDisconnected);
    });
  }
  return status;
}

std::int32_t StandInEngine::startAudioCapture(const TavroAudioCaptureConfig* config) {
  return answer("startAudioCapture",
                [&] { return describe(config, audioChannelFields<TavroAudioCaptureConfig>); });
}

std::int32_t StandInEngine::stopAudioCapture() { return answer("stopAudioCapture"); }

std::int32_t StandInEngine::muteAudioCapture(bool mute) {
  return answer("muteAudioCapture", [&] { return RecordedFields{{"mute", mute}}; });
}

std::int32_t StandInEngine::startAudioPlayer(const TavroAudioPlayerConfig* config) {
  return answer("startAudioPlayer",
                [&] { return describe(config, audioChannelFields<TavroAudioPlayerConfig>); });
}

std::int32_t StandInEngine::stopAudioPlayer() { return answer("stopAudioPlayer"); }

std::int32_t StandInEngine::pauseAudioPlayer(std::int32_t value) {
  return answer("pauseAudioPlayer", [&] { return RecordedFields{{"value", signedValue(value)}}; });
}

std::int32_t StandInEngine::resumeAudioPlayer(std::int32_t value) {
  return answer("resumeAudioPlayer", [&] { return RecordedFields{{"value", signedValue(value)}}; });
}

std::int32_t StandInEngine::interruptAudioPlayer(std::int32_t first, std::int32_t second) {
  return answer("interruptAudioPlayer", [&] {
    return RecordedFields{{"first", signedValue(first)}, {"second", signedValue(second)}};
  });
}

std::int32_t StandInEngine::setAudioEncoderConfig(const TavroAudioCodecConfig* config) {
  return answer("setAudioEncoderConfig", [&] { return describe(config, audioCodecFields); });
}

std::int32_t StandInEngine::setAudioDecoderConfig(const TavroAudioCodecConfig* config) {
  return answer("setAudioDecoderConfig", [&] { return describe(config, audioCodecFields); });
}

std::int32_t StandInEngine::startAudioFile(const char* fileId, const TavroAudioFileConfig* config) {
  const std::int32_t status =
      answer("startAudioFile", [&] { return withId(fileId, describe(config, audioFileFields)); });
  // A null id or config gives only the status, since there is nothing to track.
  if (status != 0 || fileId == nullptr || config == nullptr) return status;
  {
    std::lock_guard lock(filesMutex_);
    // insert_or_assign restarts a file that is already known, from its new startPosMs and
    // unpaused.
    files_.insert_or_assign(fileId, PlayingFile{config->startPosMs, mediaClockNow(), false});
  }
  postFileState(fileId, kTavroAudioFilePlaying);
  return status;
}

std::int32_t StandInEngine::stopAudioFile(const char* fileId) {
  const std::int32_t status = answer("stopAudioFile", [&] { return withId(fileId, {}); });
  if (status != 0 || fileId == nullptr) return status;
  bool stopped = false;
  {
    std::lock_guard lock(filesMutex_);
    stopped = files_.erase(fileId) > 0;
  }
  // Stopped is posted only for a file that was playing or paused here; unknown ids still get the
  // state's status.
  if (stopped) postFileState(fileId, kTavroAudioFileStopped);
  return status;
}

std::int32_t StandInEngine::pauseAudioFile(const char* fileId) {
  const std::int32_t status = answer("pauseAudioFile", [&] { return withId(fileId, {}); });
  // setPaused is false for an unknown file or for one already in that state, so no repeated Paused
  // event is posted.
  if (status == 0 && fileId != nullptr && setPaused(fileId, true)) {
    postFileState(fileId, kTavroAudioFilePaused);
  }
  return status;
}

std::int32_t StandInEngine::resumeAudioFile(const char* fileId) {
  const std::int32_t status = answer("resumeAudioFile", [&] { return withId(fileId, {}); });
  if (status == 0 && fileId != nullptr && setPaused(fileId, false)) {
    postFileState(fileId, kTavroAudioFilePlaying);
  }
  return status;
}

bool StandInEngine::setPaused(const char* fileId, bool paused) {
  std::lock_guard lock(filesMutex_);
  const auto file = files_.find(fileId);
  if (file == files_.end() || file->second.paused == paused) return false;
  const TimePoint now = mediaClockNow();
  // Elapsed time is folded into positionMs at each switch: a file started at 0 and paused after
  // 400 ms gives 400; resumed a second later, it stays at 400 and counts from that moment,
  // reaching 500 after 100 ms more.
  file->second = PlayingFile{file->second.positionAt(now), now, paused};
  return true;
}

std::int64_t StandInEngine::getAudioFileDuration(const char* fileId) {
  note("getAudioFileDuration", [&] { return withId(fileId, {}); });
  // Durations come only from the state; the engine tracks no file length.
  return tavro_sdk_state::result64("getAudioFileDuration");
}

std::int64_t StandInEngine::getAudioFileCurrentPosition(const char* fileId) {
  note("getAudioFileCurrentPosition", [&] { return withId(fileId, {}); });
  if (fileId != nullptr) {
    std::lock_guard lock(filesMutex_);
    const auto file = files_.find(fileId);
    // A file started here answers with its live position; any other id gets the state's value.
    if (file != files_.end()) return file->second.positionAt(mediaClockNow());
  }
  return tavro_sdk_state::result64("getAudioFileCurrentPosition");
}

std::int32_t StandInEngine::setAudioFilePositionMillis(const char* fileId, std::int64_t position) {
  const std::int32_t status = answer("setAudioFilePositionMillis", [&] {
    return withId(fileId, {{"position", signedValue(position)}});
  });
  if (status != 0 || fileId == nullptr) return status;
  std::lock_guard lock(filesMutex_);
  const auto file = files_.find(fileId);
  if (file != files_.end()) {
    // Seeking keeps the paused flag and restarts the count from now.
    file->second = PlayingFile{position, mediaClockNow(), file->second.paused};
  }
  return status;
}

std::int32_t StandInEngine::setAudioFileVolume(const char* fileId, std::int32_t first,
                                               std::int32_t second) {
  return answer("setAudioFileVolume", [&] {
    return withId(fileId, {{"first", signedValue(first)}, {"second", signedValue(second)}});
  });
}

std::int32_t StandInEngine::getAudioFileVolume(const char* fileId, std::int32_t which) {
  return answer("getAudioFileVolume",
                [&] { return withId(fileId, {{"which", signedValue(which)}}); });
}

std::int32_t StandInEngine::addAudioExternalStream(const char* streamId,
                                                   const TavroAudioExternalStreamConfig* config) {
  const std::int32_t status = answer("addAudioExternalStream", [&] {
    return withId(streamId, describe(config, externalStreamFields));
  });
  if (status == 0 && streamId != nullptr && config != nullptr) {
    std::lock_guard lock(streamsMutex_);
    // Remembered so that pushes on this stream report its track type; adding the same id again
    // replaces it.
    streamTrackTypes_.insert_or_assign(streamId, config->trackType);
  }
  return status;
}

std::int32_t StandInEngine::pushAudioExternalStreamData(const char* streamId,
                                                        const TavroAudioFrameData* frame) {
  const std::int32_t status = answer("pushAudioExternalStreamData", [&] {
    return withId(streamId, describe(frame, audioFrameFields));
  });
  if (status != 0 || streamId == nullptr || frame == nullptr) return status;
  // Streams that were never added are delivered as audio tracks.
  TavroTrackType trackType = kTavroTrackAudio;
  {
    std::lock_guard lock(streamsMutex_);
    const auto stream = streamTrackTypes_.find(streamId);
    if (stream != streamTrackTypes_.end()) trackType = TavroTrackType{stream->second};
  }
  {
    std::shared_lock lock(observersMutex_);
    // Checked before copying, so no bytes are copied when nobody would receive them.
    if (audioObserver_ == nullptr || !audioEnabled_) return status;
  }
  // The caller's buffer is valid only during this call, so the frame is delivered from a copy; a
  // null buffer or a negative size delivers nothing.
  auto bytes = copyAudioBytes(*frame);
  if (!bytes) return status;
  auto owned = std::make_shared<OwnedAudioFrame>(OwnedAudioFrame{*frame, std::move(*bytes)});
  owned->frame.data = owned->bytes.data();
  // Posted, so the push returns before delivery; the observer and the flag are checked again in
  // the task because either can change before it runs.
  mediaThread_.post([this, owned, trackType] {
    std::shared_lock lock(observersMutex_);
    if (audioObserver_ != nullptr && audioEnabled_) {
      audioObserver_->onPublishAudioFrame(trackType, owned->frame);
    }
  });
  return status;
}

std::int32_t StandInEngine::setAudioExternalStreamVolume(const char* streamId, std::int32_t first,
                                                         std::int32_t second) {
  return answer("setAudioExternalStreamVolume", [&] {
    return withId(streamId, {{"first", signedValue(first)}, {"second", signedValue(second)}});
  });
}

std::int32_t StandInEngine::getAudioExternalStreamVolume(const char* streamId, std::int32_t which) {
  return answer("getAudioExternalStreamVolume",
                [&] { return withId(streamId, {{"which", signedValue(which)}}); });
}

std::int32_t StandInEngine::clearAudioExternalStreamBuffer(const char* streamId, std::int32_t which) {
  return answer("clearAudioExternalStreamBuffer",
                [&] { return withId(streamId, {{"which", signedValue(which)}}); });
}

std::int32_t StandInEngine::removeAudioExternalStream(const char* streamId) {
  const std::int32_t status =
      answer("removeAudioExternalStream", [&] { return withId(streamId, {}); });
  if (status == 0 && streamId != nullptr) {
    std::lock_guard lock(streamsMutex_);
    // Later pushes on this id fall back to the audio track type.
    streamTrackTypes_.erase(streamId);
  }
  return status;
}

std::int32_t StandInEngine::setAudioFrameObserver(TavroAudioFrameObserver* observer) {
  const std::int32_t status = answer(
      "setAudioFrameObserver", [&] { return RecordedFields{{"observer", pointerValue(observer)}}; });
  if (status == 0) {
    std::unique_lock lock(observersMutex_);
    // The exclusive lock waits for any delivery that holds the shared lock, so once this returns,
    // the previous observer is no longer being called from this engine's delivery paths; null
    // clears it.
    audioObserver_ = observer;
  }
  return status;
}

std::int32_t StandInEngine::enableAudioFrameObserver(bool enabled, std::int32_t audioSource,
                                                     const TavroAudioFrameObserverConfig* config) {
  const std::int32_t status = answer("enableAudioFrameObserver", [&] {
    return joined({{"enabled", enabled}, {"audioSource", signedValue(audioSource)}},
                  describe(config, audioObserverFields));
  });
  if (status == 0) {
    std::unique_lock lock(observersMutex_);
    // Gates pushed frames only; fireAudioFrame looks at the observer alone.
    audioEnabled_ = enabled;
  }
  return status;
}

std::int32_t StandInEngine::enableLocalAudioVolumeIndication(const TavroVolumeIndicationConfig* config) {
  return answer("enableLocalAudioVolumeIndication",
                [&] { return describe(config, volumeIndicationFields); });
}

std::int32_t StandInEngine::startVideoCapture(const TavroVideoCaptureConfig* config) {
  return answer("startVideoCapture", [&] { return describe(config, videoCaptureFields); });
}

std::int32_t StandInEngine::stopVideoCapture() { return answer("stopVideoCapture"); }

// Reserved slots are only noted and answered.
std::int32_t StandInEngine::reservedOperation34() { return answer("reservedOperation34"); }

std::int32_t StandInEngine::reservedOperation35() { return answer("reservedOperation35"); }

std::int32_t StandInEngine::setVideoEncoderConfig(const TavroVideoCodecConfig* config) {
  return answer("setVideoEncoderConfig", [&] { return describe(config, videoCodecFields); });
}

std::int32_t StandInEngine::setVideoDecoderConfig(const TavroVideoCodecConfig* config) {
  return answer("setVideoDecoderConfig", [&] { return describe(config, videoCodecFields); });
}

std::int32_t StandInEngine::pushExternalVideoCapturedFrame(std::int32_t trackType,
                                                           const TavroVideoFrame* frame) {
  const std::int32_t status = answer("pushExternalVideoCapturedFrame", [&] {
    return joined({{"trackType", signedValue(trackType)}}, describe(frame, videoFrameFields));
  });
  if (status != 0 || frame == nullptr) return status;
  {
    std::shared_lock lock(observersMutex_);
    if (videoObserver_ == nullptr || !videoEnabled_) return status;
  }
  auto owned = ownVideoFrame(*frame);
  // Negative sizes leave the frame undelivered, while the push still returns its status.
  if (!owned) return status;
  mediaThread_.post([this, owned, trackType] {
    std::shared_lock lock(observersMutex_);
    if (videoObserver_ != nullptr && videoEnabled_) {
      videoObserver_->onPreEncodeVideoFrame(TavroTrackType{trackType}, owned->frame);
    }
  });
  return status;
}

std::int32_t StandInEngine::pushExternalVideoEncodedFrame(std::int32_t trackType,
                                                          const TavroEncodedVideoFrame* frame) {
  // Encoded frames are only noted, bytes included; no observer receives them.
  return answer("pushExternalVideoEncodedFrame", [&] {
    return joined({{"trackType", signedValue(trackType)}}, describe(frame, encodedFrameFields));
  });
}

std::int32_t StandInEngine::enableSendMediaStream(std::int32_t trackType, bool enable) {
  return answer("enableSendMediaStream", [&] {
    return RecordedFields{{"trackType", signedValue(trackType)}, {"enable", enable}};
  });
}

std::int32_t StandInEngine::setVideoFrameObserver(TavroVideoFrameObserver* observer) {
  const std::int32_t status = answer(
      "setVideoFrameObserver", [&] { return RecordedFields{{"observer", pointerValue(observer)}}; });
  if (status == 0) {
    std::unique_lock lock(observersMutex_);
    // As in setAudioFrameObserver, the exclusive lock waits out any delivery that is using the old
    // observer.
    videoObserver_ = observer;
  }
  return status;
}

std::int32_t StandInEngine::enableVideoFrameObserver(bool enabled, std::int32_t videoSource,
                                                     const TavroVideoFrameObserverConfig* config) {
  const std::int32_t status = answer("enableVideoFrameObserver", [&] {
    return joined({{"enabled", enabled}, {"videoSource", signedValue(videoSource)}},
                  describe(config, videoObserverFields));
  });
  if (status == 0) {
    std::unique_lock lock(observersMutex_);
    // Gates captured frames only; fireVideoFrame looks at the observer alone.
    videoEnabled_ = enabled;
  }
  return status;
}

std::int32_t StandInEngine::sendDataMsg(const TavroDataMsg* message) {
  const std::int32_t status = answer("sendDataMsg", [&] { return describe(message, dataMsgFields); });
  // The echo happens only when the state asks for it, and only for an accepted message that is not
  // null.
  if (status == 0 && message != nullptr && tavro_sdk_state::dataMsgEcho()) {
    Bytes echoed;
    // Copied now because the message belongs to the caller; null data echoes as no bytes.
    if (message->data != nullptr) echoed.assign(message->data, message->data + message->size);
    postEvent([echoed = std::move(echoed)](TavroEngineEventListener& listener) {
      // An empty echo is delivered with null data and size 0, so a zero-length message comes back
      // the same way whatever pointer it carried.
      listener.onDataMsg(TavroDataMsg{echoed.empty() ? nullptr : echoed.data(), echoed.size()});
    });
  }
  return status;
}

}  // namespace korvo::platform
