// Real-time SDK controls: arm what the engine answers, read the calls it
// received, and have it call the listener and observers from its own threads
// with records built from plain objects. Texts and byte fields are copied
// into allocations of their exact size, so that a reader that overruns them
// is stopped by the sanitizer. Beside them, what the media bridge loaded in
// the same process counts of what it let go.
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "addon-support/js_read.h"
#include "addon-support/js_value.h"
#include "addon-support/read_string_arg.h"
#include "media-bridge/delivery_counts.h"
#include "platform/tavro_client_sdk/testing/tavro_sdk_testing.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

using namespace tavro;
using platform::RecordedCall;
using platform::RecordedFields;
using platform::RecordedValue;

// Bytes of their own, at an address of their own even when empty.
class HeapBytes {
 public:
  // The size is taken from the argument string, so a text copy that arrives here with its NUL
  // already appended keeps that NUL inside the allocation; "ab" plus NUL gives a 3-byte block.
  explicit HeapBytes(const std::string& bytes)
      : data_(new std::uint8_t[bytes.size()]), size_(bytes.size()) {
    std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  // The pointer stays the same when a HeapBytes or the shared_ptr holding it is moved, which is
  // why the frame and stats records below can point into these blocks.
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  // An array unique_ptr, so the block is freed with delete[] when the last owner lets go.
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_;
};

// A NUL-terminated copy, or nothing for a null pointer.
using HeapText = std::shared_ptr<const HeapBytes>;

using addon::namedProperty;

// A null napi_value counts as null here, so a field that namedProperty reports as missing reads
// the same as an explicit null; an explicit undefined does not.
bool isNull(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  return value == nullptr || (napi_typeof(env, value, &type) == napi_ok && type == napi_null);
}

// A number (cut toward zero) or a BigInt; `fallback` when missing.
std::int64_t integer(napi_env env, napi_value object, const char* name, std::int64_t fallback = 0) {
  // A missing field returns `fallback` at once; a present value of any other type than BigInt
  // falls through to the number path.
  napi_value value = namedProperty(env, object, name);
  if (value == nullptr) return fallback;
  napi_valuetype type;
  napi_typeof(env, value, &type);
  // A BigInt that does not fit int64 is read as uint64 and its bits kept, so 18446744073709551615n
  // becomes -1 here and uint64Field turns it back into 18446744073709551615.
  if (type == napi_bigint) {
    std::int64_t result = 0;
    bool lossless = false;
    napi_get_value_bigint_int64(env, value, &result, &lossless);
    if (!lossless) {
      std::uint64_t unsignedResult = 0;
      napi_get_value_bigint_uint64(env, value, &unsignedResult, &lossless);
      result = static_cast<std::int64_t>(unsignedResult);
    }
    return result;
  }
  // A value that is neither number nor BigInt makes napi_get_value_double fail without writing, so
  // `number` stays 0 and the result is 0.
  double number = 0;
  napi_get_value_double(env, value, &number);
  // NaN and infinities give 0 rather than an out-of-range cast; 3.9 gives 3 and -3.9 gives -3.
  return std::isfinite(number) ? static_cast<std::int64_t>(std::trunc(number)) : 0;
}

std::int32_t int32Field(napi_env env, napi_value object, const char* name, std::int32_t fallback = 0) {
  // Narrows the 64-bit result, so 4294967297 ends up as 1; the fallback passes through `integer`
  // unchanged.
  return static_cast<std::int32_t>(integer(env, object, name, fallback));
}

std::uint32_t uint32Field(napi_env env, napi_value object, const char* name) {
  // A negative input wraps, so -1 arrives as 4294967295.
  return static_cast<std::uint32_t>(integer(env, object, name));
}

std::uint64_t uint64Field(napi_env env, napi_value object, const char* name) {
  return static_cast<std::uint64_t>(integer(env, object, name));
}

// A present value that is not a boolean makes napi_get_value_bool fail, leaving the result false.
bool boolField(napi_env env, napi_value object, const char* name) {
  napi_value value = namedProperty(env, object, name);
  bool result = false;
  if (value != nullptr) napi_get_value_bool(env, value, &result);
  return result;
}

// A string or Buffer, NUL-terminated; nothing for null or a missing field.
HeapText textField(napi_env env, napi_value object, const char* name) {
  // Null or missing gives a null HeapText, which textPointer turns into a null char pointer, while
  // an empty string still gives a 1-byte block holding only the NUL.
  napi_value value = namedProperty(env, object, name);
  if (isNull(env, value)) return nullptr;
  auto bytes = bytesOf(env, value);
  if (!bytes) return nullptr;
  // The terminator is appended before copying, so readers that scan for NUL stop inside the
  // exact-size allocation.
  bytes->push_back('\0');
  return std::make_shared<const HeapBytes>(*bytes);
}

// Lets callbacks pass either a real C string or null, depending on whether the field was given.
const char* textPointer(const HeapText& text) {
  return text ? reinterpret_cast<const char*>(text->data()) : nullptr;
}

// A Buffer's bytes; nothing for null or a missing field.
std::shared_ptr<const HeapBytes> bytesField(napi_env env, napi_value object, const char* name) {
  // No terminator is added here, so an empty Buffer gives a zero-length block whose pointer is
  // still not null.
  napi_value value = namedProperty(env, object, name);
  if (isNull(env, value)) return nullptr;
  auto bytes = bytesOf(env, value);
  return bytes ? std::make_shared<const HeapBytes>(*bytes) : nullptr;
}

// Null only when the field was null or missing, never for an empty Buffer.
const std::uint8_t* bytesPointer(const std::shared_ptr<const HeapBytes>& bytes) {
  return bytes ? bytes->data() : nullptr;
}

// A stats list: an array of elements, or a number n for a null pointer with
// count n; missing is empty.
template <class Element>
struct StatsList {
  // Filled only when the field is an array; for a bare count it stays empty.
  std::vector<Element> elements;
  // Starts true, so a missing field reports a null pointer with count 0.
  bool null = true;
  std::uint32_t count = 0;
  // With an array this is the vector's storage; for an empty array that storage may itself be
  // null.
  const Element* pointer() const { return null ? nullptr : elements.data(); }
};

// `read` turns one array element into an Element; the element readers below take every field by
// name, so a missing field reads as 0.
template <class Element, class Read>
StatsList<Element> statsList(napi_env env, napi_value object, const char* name, Read read) {
  StatsList<Element> list;
  napi_value value = namedProperty(env, object, name);
  if (value == nullptr) return list;
  bool isArray = false;
  napi_is_array(env, value, &isArray);
  if (!isArray) {
    // A non-array is read again through `integer` by name, so `audioPublish: 3` yields a null
    // pointer with count 3.
    list.count = static_cast<std::uint32_t>(integer(env, object, name));
    return list;
  }
  std::uint32_t length = 0;
  napi_get_array_length(env, value, &length);
  // Elements are read in order, so the pointer array matches the script array index for index.
  for (std::uint32_t i = 0; i < length; ++i) {
    napi_value element;
    napi_get_element(env, value, i, &element);
    list.elements.push_back(read(env, element));
  }
  // Set only after a real array, including an empty one, so pointer() then returns the vector's
  // storage.
  list.null = false;
  list.count = length;
  return list;
}

// Each missing field of an element reads as 0.
TavroMediaStats mediaStats(napi_env env, napi_value element) {
  return {int32Field(env, element, "trackType"), uint32Field(env, element, "bitrate"),
          uint64Field(env, element, "bytes"), uint32Field(env, element, "level"),
          uint32Field(env, element, "renderFps")};
}

TavroDataMsgStats dataMsgStats(napi_env env, napi_value element) {
  return {int32Field(env, element, "trackType"), uint32Field(env, element, "bitrate"),
          uint64Field(env, element, "bytes")};
}

// The listener call named `name`, with its record built from `fields`; a
// null function for an unknown name.
platform::testing::TavroListenerCall listenerCall(napi_env env, const std::string& name,
                                                  napi_value fields) {
  // Read once for every name, even for callbacks that do not use it.
  const std::int32_t code = int32Field(env, fields, "code");
  if (name == "onError" || name == "onWarning") {
    // The shared HeapText is captured by value, so the copied message lives as long as the
    // callable that runs on the event thread.
    const HeapText message = textField(env, fields, "message");
    const bool error = name == "onError";
    // All napi reads happen above on the script thread; the returned callable touches only
    // captured copies, since a napi_env may be used only on its own thread.
    return [=](TavroEngineEventListener& l) {
      error ? l.onError(code, textPointer(message)) : l.onWarning(code, textPointer(message));
    };
  }
  if (name == "onConnectionStatusChange") {
    // Built from the raw integer, so any value, known to the SDK or not, can be sent.
    const auto status = TavroConnectionStatus{int32Field(env, fields, "status")};
    return [=](TavroEngineEventListener& l) { l.onConnectionStatusChange(status); };
  }
  if (name == "onStats") {
    struct Stats {
      StatsList<TavroMediaStats> audioPublish, videoPublish, audioSubscribe, videoSubscribe;
      StatsList<TavroDataMsgStats> dataMsgPublish, dataMsgSubscribe;
      std::optional<TavroNetworkStats> network;
    };
    // One shared copy of every list, so each copy of the callable points at the same vectors and
    // they live until the last copy is gone.
    auto stats = std::make_shared<Stats>();
    stats->audioPublish = statsList<TavroMediaStats>(env, fields, "audioPublish", mediaStats);
    stats->videoPublish = statsList<TavroMediaStats>(env, fields, "videoPublish", mediaStats);
    stats->audioSubscribe = statsList<TavroMediaStats>(env, fields, "audioSubscribe", mediaStats);
    stats->videoSubscribe = statsList<TavroMediaStats>(env, fields, "videoSubscribe", mediaStats);
    stats->dataMsgPublish = statsList<TavroDataMsgStats>(env, fields, "dataMsgPublish", dataMsgStats);
    stats->dataMsgSubscribe = statsList<TavroDataMsgStats>(env, fields, "dataMsgSubscribe", dataMsgStats);
    // Present network stats give a non-null pointer in the record; each missing subfield reads as
    // 0.
    if (napi_value network = namedProperty(env, fields, "network")) {
      stats->network = TavroNetworkStats{uint32Field(env, network, "sendBitrate"),
                                         uint64Field(env, network, "sendBytes"),
                                         uint32Field(env, network, "recvBitrate"),
                                         uint64Field(env, network, "recvBytes"),
                                         uint32Field(env, network, "loss"),
                                         uint32Field(env, network, "rtt")};
    }
    // The record is built inside the call, pointing into `stats`, so its pointers are valid only
    // while onStats runs.
    return [stats](TavroEngineEventListener& l) {
      const TavroStats record{stats->audioPublish.pointer(), stats->audioPublish.count,
                              stats->videoPublish.pointer(), stats->videoPublish.count,
                              stats->dataMsgPublish.pointer(), stats->dataMsgPublish.count,
                              stats->audioSubscribe.pointer(), stats->audioSubscribe.count,
                              stats->videoSubscribe.pointer(), stats->videoSubscribe.count,
                              stats->dataMsgSubscribe.pointer(), stats->dataMsgSubscribe.count,
                              stats->network ? &*stats->network : nullptr};
      l.onStats(record);
    };
  }
  if (name == "onAudioDeviceStateChanged" || name == "onVideoDeviceStateChanged") {
    const std::int32_t state = int32Field(env, fields, "state");
    const std::int32_t reason = int32Field(env, fields, "reason");
    const bool audio = name == "onAudioDeviceStateChanged";
    return [=](TavroEngineEventListener& l) {
      // Both callbacks take the same {state, reason} pair; `audio` picks which one is called.
      audio ? l.onAudioDeviceStateChanged({state, reason}) : l.onVideoDeviceStateChanged({state, reason});
    };
  }
  if (name == "onAudioDeviceRouteChanged") {
    const std::int32_t routeType = int32Field(env, fields, "routeType");
    return [=](TavroEngineEventListener& l) { l.onAudioDeviceRouteChanged(routeType); };
  }
  if (name == "onAudioFileState") {
    const HeapText fileId = textField(env, fields, "fileId");
    const std::int32_t stateCode = int32Field(env, fields, "stateCode");
    const std::int32_t errorCode = int32Field(env, fields, "errorCode");
    return [=](TavroEngineEventListener& l) {
      // A missing fileId gives a null text pointer in the record.
      l.onAudioFileState({textPointer(fileId), stateCode, errorCode});
    };
  }
  if (name == "onLocalAudioVolumeIndication") {
    const std::int32_t volume = int32Field(env, fields, "volume");
    return [=](TavroEngineEventListener& l) { l.onLocalAudioVolumeIndication({volume}); };
  }
  if (name == "onDataMsg") {
    const auto data = bytesField(env, fields, "data");
    // An explicit `size` wins over the bytes held, so data of 4 bytes with size 10 reports 10;
    // without it the Buffer's length is used, and 0 without data.
    const std::uint64_t size =
        namedProperty(env, fields, "size") != nullptr ? uint64Field(env, fields, "size") : (data ? data->size() : 0);
    return [=](TavroEngineEventListener& l) { l.onDataMsg({bytesPointer(data), size}); };
  }
  // An unknown name gives a null callable, which fire turns into a TypeError.
  return nullptr;
}

// fire(name, fields): true once the listener returned on the event thread;
// false without an engine. An unknown name throws.
napi_value fire(napi_env env, napi_callback_info info) {
  // A name that is not a string gives nothing, and then the same TypeError as an unknown name.
  const auto name = addon::readStringArg(env, argumentAt(env, info, 0));
  const auto call = name ? listenerCall(env, *name, argumentAt(env, info, 1)) : nullptr;
  if (!call) {
    napi_throw_type_error(env, nullptr, "unknown listener callback");
    return nullptr;
  }
  // The callable is built fully here before it is handed over, so no napi value crosses to the
  // event thread.
  return booleanValue(env, platform::testing::fireTavroEvent(call));
}

// fireStorm(threads, perThread): each of `threads` fresh threads at once fires
// onError with codes 0, 1, ... perThread - 1 and its own index as message.
napi_value fireStorm(napi_env env, napi_callback_info info) {
  const auto threads = int32Argument(env, info, 0);
  // The second argument is read only after the first succeeded, so at most one argument error is
  // raised.
  const auto perThread = threads ? int32Argument(env, info, 1) : std::nullopt;
  if (!perThread) return nullptr;
  const int count = *perThread;
  return booleanValue(env, platform::testing::fireTavroEventsOnThreads(
                               *threads, [count](int thread, TavroEngineEventListener& l) {
                                 // Each thread builds its own message, so the c_str pointer passed
                                 // stays valid for all its calls; with threads 2 and perThread 3
                                 // the listener sees six onError calls.
                                 const std::string message = std::to_string(thread);
                                 for (int code = 0; code < count; ++code) l.onError(code, message.c_str());
                               }));
}

// Keeps the bytes alive beside the frame whose `data` points into them; copying or moving the
// struct copies the shared_ptr, not the block, so that pointer stays valid.
struct OwnedAudioFrame {
  std::shared_ptr<const HeapBytes> data;
  TavroAudioFrameData frame;
};

OwnedAudioFrame audioFrame(napi_env env, napi_value fields) {
  // The copy is made first so `frame.data` can point at it.
  OwnedAudioFrame owned{bytesField(env, fields, "data"), {}};
  TavroAudioFrameData& frame = owned.frame;
  frame.data = bytesPointer(owned.data);
  frame.numOfSamples = int32Field(env, fields, "numOfSamples");
  frame.bytesPerSample = int32Field(env, fields, "bytesPerSample");
  frame.numOfChannels = int32Field(env, fields, "numOfChannels");
  frame.samplesPerSec = int32Field(env, fields, "samplesPerSec");
  frame.pushSequence = int32Field(env, fields, "pushSequence");
  // Read at full 64 bits through `integer`, unlike the 32-bit fields around it.
  frame.timeStamp = integer(env, fields, "timeStamp");
  // Taken as given, independent of how many bytes `data` holds.
  frame.dataSize = int32Field(env, fields, "dataSize");
  frame.autoGenMute = boolField(env, fields, "autoGenMute");
  return owned;
}

// How many frames to fire: argument `index` when given, else 1.
std::optional<std::int32_t> frameCount(napi_env env, napi_callback_info info, std::size_t index) {
  // A missing count means one frame; a given one that is not an integer yields nothing and the
  // caller stops.
  if (argumentAt(env, info, index) == nullptr) return 1;
  return int32Argument(env, info, index);
}

// fireAudioFrame(callback, fields[, count]): the audio observer's callback,
// `count` times on the media thread; false without an engine or an audio
// observer.
napi_value fireAudioFrame(napi_env env, napi_callback_info info) {
  // A non-string callback name becomes "", which falls to the unknown-callback TypeError below.
  const std::string callback = addon::readStringArg(env, argumentAt(env, info, 0)).value_or("");
  napi_value fields = argumentAt(env, info, 1);
  const auto count = frameCount(env, info, 2);
  if (!count) return nullptr;
  // Fields are read before the name is checked, so they are read even when the name then throws.
  const OwnedAudioFrame owned = audioFrame(env, fields);
  const auto trackType = TavroTrackType{int32Field(env, fields, "trackType")};
  using Call = void (*)(TavroAudioFrameObserver&, TavroTrackType, const TavroAudioFrameData&);
  Call call = nullptr;
  if (callback == "onCapturedAudioFrame") {
    call = [](TavroAudioFrameObserver& o, TavroTrackType, const TavroAudioFrameData& f) { o.onCapturedAudioFrame(f); };
  } else if (callback == "onProcessCapturedAudioFrame") {
    call = [](TavroAudioFrameObserver& o, TavroTrackType, const TavroAudioFrameData& f) { o.onProcessCapturedAudioFrame(f); };
  } else if (callback == "onPublishAudioFrame") {
    call = [](TavroAudioFrameObserver& o, TavroTrackType t, const TavroAudioFrameData& f) { o.onPublishAudioFrame(t, f); };
  } else if (callback == "onPlaybackAudioFrame") {
    call = [](TavroAudioFrameObserver& o, TavroTrackType, const TavroAudioFrameData& f) { o.onPlaybackAudioFrame(f); };
  } else {
    napi_throw_type_error(env, nullptr, "unknown audio observer callback");
    return nullptr;
  }
  // `owned` and `count` are taken by reference, relying on the fire finishing before this function
  // returns; a count of 0 or less calls nothing.
  return booleanValue(env, platform::testing::fireTavroAudioFrame([&](TavroAudioFrameObserver& o) {
    for (std::int32_t i = 0; i < *count; ++i) call(o, trackType, owned.frame);
  }));
}

struct OwnedVideoFrame {
  // Each copied plane keeps its own block; growing the vector moves the shared_ptrs, not the
  // blocks, so earlier plane pointers stay valid.
  std::vector<std::shared_ptr<const HeapBytes>> copies;
  TavroVideoFrame frame;
};

// A byte field of a video frame: a copy of its own, or with `inPlace` the
// Buffer's own memory (valid while the caller waits for the fire to end).
const std::uint8_t* frameBytes(napi_env env, napi_value fields, const char* name, bool inPlace,
                               OwnedVideoFrame& owned) {
  if (inPlace) {
    napi_value value = namedProperty(env, fields, name);
    void* data = nullptr;
    std::size_t length = 0;
    // A null, missing or non-Buffer value gives a null pointer; no copy is made, so the observer
    // reads the script's own memory.
    if (isNull(env, value) || napi_get_buffer_info(env, value, &data, &length) != napi_ok) return nullptr;
    return static_cast<const std::uint8_t*>(data);
  }
  // Null results are pushed too, keeping the pattern simple; the pointer returned is then null.
  owned.copies.push_back(bytesField(env, fields, name));
  return bytesPointer(owned.copies.back());
}

OwnedVideoFrame videoFrame(napi_env env, napi_value fields) {
  // Read first because every byte field below depends on it.
  const bool inPlace = boolField(env, fields, "inPlace");
  OwnedVideoFrame owned{{}, {}};
  TavroVideoFrame& frame = owned.frame;
  frame.format = int32Field(env, fields, "format");
  frame.width = int32Field(env, fields, "width");
  frame.height = int32Field(env, fields, "height");
  frame.data = frameBytes(env, fields, "data", inPlace, owned);
  // Like the strides, taken as given and not checked against the buffers.
  frame.dataSize = int32Field(env, fields, "dataSize");
  frame.dataY = frameBytes(env, fields, "dataY", inPlace, owned);
  frame.dataU = frameBytes(env, fields, "dataU", inPlace, owned);
  frame.dataV = frameBytes(env, fields, "dataV", inPlace, owned);
  frame.strideY = int32Field(env, fields, "strideY");
  frame.strideU = int32Field(env, fields, "strideU");
  frame.strideV = int32Field(env, fields, "strideV");
  frame.timeStamp = integer(env, fields, "timeStamp");
  return owned;
}

// fireVideoFrame(callback, fields[, count]): the video observer's callback,
// `count` times on the media thread; its last answer, or null without an
// engine or a video observer. Byte fields are copied unless fields.inPlace
// (benchmarks, which must not time the control's own copy).
napi_value fireVideoFrame(napi_env env, napi_callback_info info) {
  const std::string callback = addon::readStringArg(env, argumentAt(env, info, 0)).value_or("");
  napi_value fields = argumentAt(env, info, 1);
  const auto count = frameCount(env, info, 2);
  if (!count) return nullptr;
  // Not const because observers take the frame by non-const reference and may change it; repeats
  // then see those changes.
  OwnedVideoFrame owned = videoFrame(env, fields);
  const auto trackType = TavroTrackType{int32Field(env, fields, "trackType")};
  using Call = bool (*)(TavroVideoFrameObserver&, TavroTrackType, TavroVideoFrame&);
  Call call = nullptr;
  if (callback == "onCapturedVideoFrame") {
    call = [](TavroVideoFrameObserver& o, TavroTrackType, TavroVideoFrame& f) { return o.onCapturedVideoFrame(f); };
  } else if (callback == "onPreEncodeVideoFrame") {
    call = [](TavroVideoFrameObserver& o, TavroTrackType t, TavroVideoFrame& f) { return o.onPreEncodeVideoFrame(t, f); };
  } else if (callback == "onRemoteVideoFrame") {
    call = [](TavroVideoFrameObserver& o, TavroTrackType t, TavroVideoFrame& f) { return o.onRemoteVideoFrame(t, f); };
  } else {
    napi_throw_type_error(env, nullptr, "unknown video observer callback");
    return nullptr;
  }
  const auto answer = platform::testing::fireTavroVideoFrame([&](TavroVideoFrameObserver& o) {
    bool last = false;
    // Only the last call's answer is kept; with a count of 0 the answer is false.
    for (std::int32_t i = 0; i < *count; ++i) last = call(o, trackType, owned.frame);
    return last;
  });
  // No answer becomes null, so script can tell a missing engine or observer apart from a false
  // answer.
  if (!answer) {
    napi_value null;
    napi_get_null(env, &null);
    return null;
  }
  return booleanValue(env, *answer);
}

// Declared ahead because a recorded value can be a list of field sets, and recordedObject in turn
// calls back into this.
napi_value recordedValue(napi_env env, const RecordedValue& value);

// Later fields of the same name overwrite earlier ones on the object.
napi_value recordedObject(napi_env env, const RecordedFields& fields) {
  napi_value object;
  napi_create_object(env, &object);
  for (const auto& field : fields) {
    napi_set_named_property(env, object, field.name.c_str(), recordedValue(env, field.value));
  }
  return object;
}

// Integers beyond 2^53 come as BigInts, so that nothing is rounded.
napi_value integerValue(napi_env env, std::int64_t value) {
  napi_value result;
  // Within ±2^53 every integer is exact as a double, so 2^53 becomes a number and 2^53 + 1 a
  // BigInt.
  if (value >= -(std::int64_t{1} << 53) && value <= (std::int64_t{1} << 53)) {
    napi_create_int64(env, value, &result);
  } else {
    napi_create_bigint_int64(env, value, &result);
  }
  return result;
}

napi_value recordedValue(napi_env env, const RecordedValue& value) {
  napi_value result = nullptr;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Each alternative of the variant is matched in turn at compile time; the final branch
        // takes what remains, a list of field sets.
        if constexpr (std::is_same_v<T, platform::NullPointer>) {
          napi_get_null(env, &result);
        } else if constexpr (std::is_same_v<T, bool>) {
          result = booleanValue(env, v);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          result = integerValue(env, v);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          // Large unsigned values go straight to an unsigned BigInt, so 2^64 - 1 stays exact
          // rather than passing through int64 as -1.
          if (v <= (std::uint64_t{1} << 53)) {
            result = integerValue(env, static_cast<std::int64_t>(v));
          } else {
            napi_create_bigint_uint64(env, v, &result);
          }
        } else if constexpr (std::is_same_v<T, std::string>) {
          result = addon::stringValue(env, v);
        } else if constexpr (std::is_same_v<T, platform::Bytes>) {
          void* data = nullptr;
          // An empty Bytes still hands napi a valid source address for its zero-length copy.
          static const std::uint8_t kNothing = 0;
          napi_create_buffer_copy(env, v.size(), v.empty() ? &kNothing : v.data(), &data, &result);
        } else if constexpr (std::is_same_v<T, platform::Address>) {
          // Written as a plain number, the same form addressOf answers, so a test can compare the
          // two.
          result = numberValue(env, static_cast<double>(v.value));
        } else {
          napi_create_array_with_length(env, v.size(), &result);
          for (std::uint32_t i = 0; i < v.size(); ++i) {
            napi_set_element(env, result, i, recordedObject(env, v[i]));
          }
        }
      },
      value);
  return result;
}

// calls(): [{operation, ...fields}] since the last reset; texts as strings,
// bytes as Buffers, pointers as numbers (null when null).
napi_value calls(napi_env env, napi_callback_info) {
  // Held here by value, so the log is read once and indices stay fixed while the entries are
  // built.
  const auto recorded = platform::testing::tavroCalls();
  napi_value list;
  napi_create_array_with_length(env, recorded.size(), &list);
  for (std::uint32_t i = 0; i < recorded.size(); ++i) {
    napi_value entry = recordedObject(env, recorded[i].fields);
    // Set after the fields, so it replaces any recorded field also named `operation`.
    napi_set_named_property(env, entry, "operation", addon::stringValue(env, recorded[i].operation));
    napi_set_element(env, list, i, entry);
  }
  return list;
}

// setStatus(operation, status)
napi_value setStatus(napi_env env, napi_callback_info info) {
  const auto operation = addon::readStringArg(env, argumentAt(env, info, 0));
  const auto status = int32Argument(env, info, 1);
  // Both arguments are read before either is checked.
  if (!operation || !status) return nullptr;
  platform::testing::setTavroStatus(*operation, *status);
  return addon::undefinedValue(env);
}

// setResult64(operation, number or BigInt)
napi_value setResult64(napi_env env, napi_callback_info info) {
  const auto operation = addon::readStringArg(env, argumentAt(env, info, 0));
  napi_value holder;
  napi_create_object(env, &holder);
  // Wrapped in a holder object so `integer`, which reads a named field, can take either a number
  // or a BigInt; a missing argument leaves no field and 0 is stored.
  if (napi_value value = argumentAt(env, info, 1)) napi_set_named_property(env, holder, "value", value);
  if (!operation) return nullptr;
  // A BigInt above int64 keeps its bits, so 18446744073709551615n is stored as -1.
  platform::testing::setTavroResult64(*operation, integer(env, holder, "value"));
  return addon::undefinedValue(env);
}

// setVersion(text or null)
napi_value setVersion(napi_env env, napi_callback_info info) {
  napi_value value = argumentAt(env, info, 0);
  // A missing argument counts as null and clears the version; otherwise the bytes of the string or
  // Buffer are taken.
  platform::testing::setTavroVersion(isNull(env, value) ? std::nullopt : bytesOf(env, value));
  return addon::undefinedValue(env);
}

napi_value setCreateFails(napi_env env, napi_callback_info info) {
  platform::testing::setTavroCreateFails(booleanArgument(env, info, 0));
  return addon::undefinedValue(env);
}

napi_value setDataMsgEcho(napi_env env, napi_callback_info info) {
  platform::testing::setTavroDataMsgEcho(booleanArgument(env, info, 0));
  return addon::undefinedValue(env);
}

// setWarningDuringDestroy(code or null): destroy first reports onWarning(code,
// "destroying") from the event thread.
napi_value setWarningDuringDestroy(napi_env env, napi_callback_info info) {
  // A missing argument counts as null too and disarms the warning.
  if (isNull(env, argumentAt(env, info, 0))) {
    platform::testing::setTavroEventDuringDestroy(nullptr);
    return addon::undefinedValue(env);
  }
  const auto code = int32Argument(env, info, 0);
  if (!code) return nullptr;
  platform::testing::setTavroEventDuringDestroy(
      [code = *code](TavroEngineEventListener& l) { l.onWarning(code, "destroying"); });
  return addon::undefinedValue(env);
}

// setRecording(on): off, the engine notes no call and reads nothing to note
// one (benchmarks); reset() turns it on again.
napi_value setRecording(napi_env env, napi_callback_info info) {
  // A missing or non-boolean argument is whatever booleanArgument answers for it.
  platform::testing::setTavroRecording(booleanArgument(env, info, 0));
  return addon::undefinedValue(env);
}

napi_value engineLives(napi_env env, napi_callback_info) {
  return booleanValue(env, platform::testing::tavroEngineLives());
}

// startPump(): the engine sends data messages from a thread of its own until
// stopPump() or its end; false when it cannot.
napi_value startPump(napi_env env, napi_callback_info) {
  // Pairs with stopPump; reset() is documented as leaving a live engine, so a test stops the pump
  // itself.
  return booleanValue(env, platform::testing::startTavroEventPump());
}

napi_value stopPump(napi_env env, napi_callback_info) {
  platform::testing::stopTavroEventPump();
  return addon::undefinedValue(env);
}

// observers(): {audioSet, audioEnabled, videoSet, videoEnabled}
napi_value observers(napi_env env, napi_callback_info) {
  // One read of the state, so the four fields come from the same moment.
  const auto state = platform::testing::tavroObserverState();
  napi_value object;
  napi_create_object(env, &object);
  napi_set_named_property(env, object, "audioSet", booleanValue(env, state.audioSet));
  napi_set_named_property(env, object, "audioEnabled", booleanValue(env, state.audioEnabled));
  napi_set_named_property(env, object, "videoSet", booleanValue(env, state.videoSet));
  napi_set_named_property(env, object, "videoEnabled", booleanValue(env, state.videoEnabled));
  return object;
}

// addressOf(buffer): where its bytes start, as a number.
napi_value addressOf(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  std::size_t length = 0;
  // A missing or non-Buffer argument leaves `data` null, and the answer is 0.
  napi_get_buffer_info(env, argumentAt(env, info, 0), &data, &length);
  return numberValue(env, static_cast<double>(reinterpret_cast<std::uintptr_t>(data)));
}

// bridgeCounts(path): {framesDropped, eventsRefused, keptFrameBytes} of the
// media bridge addon at `path`, already loaded in this process; null when it
// is not loaded or exports no counts.
napi_value bridgeCounts(napi_env env, napi_callback_info info) {
  const auto path = addon::readStringArg(env, argumentAt(env, info, 0));
  // RTLD_NOLOAD only finds a library already loaded and never loads it; a non-string path skips
  // the lookup and answers null.
  void* const bridge = path ? dlopen(path->c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
  napi_value result;
  napi_get_null(env, &result);
  if (bridge == nullptr) return result;
  if (auto* const read = reinterpret_cast<decltype(&tavro_node_ext_counts)>(
          dlsym(bridge, "tavro_node_ext_counts"))) {
    // Zeroed first, so any field the read leaves alone shows as 0.
    TavroNodeExtCounts counts{};
    read(&counts);
    napi_create_object(env, &result);
    const std::pair<const char*, std::uint64_t> fields[] = {{"framesDropped", counts.framesDropped},
                                                            {"eventsRefused", counts.eventsRefused},
                                                            {"keptFrameBytes", counts.keptFrameBytes}};
    for (const auto& [name, value] : fields) {
      // Counts above 2^53 lose precision as plain numbers.
      napi_set_named_property(env, result, name, numberValue(env, static_cast<double>(value)));
    }
  }
  // The successful dlopen above added a reference, so it is released whether or not the symbol was
  // found.
  dlclose(bridge);
  return result;
}

// reset(): statuses 0, the stand-in's version, no failure, echo or armed
// warning, an empty call log that records. A live engine stays.
napi_value reset(napi_env env, napi_callback_info) {
  // Everything listed above is reset in one call; a live engine, its observers and a running pump
  // are not touched here.
  platform::testing::resetTavroSdk();
  return addon::undefinedValue(env);
}

}  // namespace

napi_value makeTavroSdkControl(napi_env env) {
  // Each entry pairs the script-visible name with its handler; the table is static so it lives for
  // the whole process.
  static constexpr addon::ExportEntry kControls[] = {
      {"fire", fire},
      {"fireStorm", fireStorm},
      {"fireAudioFrame", fireAudioFrame},
      {"fireVideoFrame", fireVideoFrame},
      {"calls", calls},
      {"setStatus", setStatus},
      {"setResult64", setResult64},
      {"setVersion", setVersion},
      {"setCreateFails", setCreateFails},
      {"setDataMsgEcho", setDataMsgEcho},
      {"setWarningDuringDestroy", setWarningDuringDestroy},
      {"setRecording", setRecording},
      {"engineLives", engineLives},
      {"startPump", startPump},
      {"stopPump", stopPump},
      {"observers", observers},
      {"addressOf", addressOf},
      {"bridgeCounts", bridgeCounts},
      {"reset", reset},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
