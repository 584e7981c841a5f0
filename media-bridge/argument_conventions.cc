#include "media-bridge/argument_conventions.h"

#include "media-bridge/json_members.h"

namespace tavro::electron {
namespace {

template <class Error>
Napi::Value Fail(const Napi::CallbackInfo& info, const char* message) {
  Error::New(info.Env(), message).ThrowAsJavaScriptException();
  return Napi::Number::New(info.Env(), -1);
}

}  // namespace

Napi::Value FailWithTypeError(const Napi::CallbackInfo& info, const char* message) {
  return Fail<Napi::TypeError>(info, message);
}

Napi::Value FailWithRangeError(const Napi::CallbackInfo& info, const char* message) {
  return Fail<Napi::RangeError>(info, message);
}

bool ParseJsonArg(const Napi::CallbackInfo& info, rapidjson::Document& document) {
  if (info.Length() < 1 || !info[0].IsString()) {
    FailWithTypeError(info, "expect a JSON string argument");
    return false;
  }
  if (!ParseJsonObject(info[0].As<Napi::String>().Utf8Value(), document)) {
    FailWithTypeError(info, "invalid JSON argument");
    return false;
  }
  return true;
}

std::int32_t ReadInt32Arg(const Napi::CallbackInfo& info, std::size_t index) {
  if (index >= info.Length()) return 0;
  return info[index].ToNumber().Int32Value();
}

std::int64_t ReadInt64Arg(const Napi::CallbackInfo& info, std::size_t index) {
  if (index >= info.Length()) return 0;
  return info[index].ToNumber().Int64Value();
}

bool ReadBoolArg(const Napi::CallbackInfo& info, std::size_t index) {
  return index < info.Length() && info[index].ToBoolean().Value();
}

std::string ReadIdArg(const Napi::CallbackInfo& info, std::size_t index) {
  // A missing argument reads as undefined, which the string read refuses.
  return info[index].As<Napi::String>().Utf8Value();
}

std::optional<BufferBytes> BufferArg(const Napi::CallbackInfo& info, std::size_t index) {
  // Node's buffer test lets every typed array and data view through, but its
  // buffer read refuses a data view: take typed arrays (their bytes in place)
  // and nothing else. Their bytes come from the view itself: the array-buffer
  // read refuses the memory of a SharedArrayBuffer.
  if (index >= info.Length() || !info[index].IsTypedArray()) return std::nullopt;
  const auto view = info[index].As<Napi::TypedArray>();
  if (view.ByteLength() == 0) return BufferBytes{nullptr, 0};
  void* first = nullptr;
  NAPI_THROW_IF_FAILED(
      info.Env(), napi_get_typedarray_info(info.Env(), view, nullptr, nullptr, &first, nullptr, nullptr),
      std::nullopt);
  return BufferBytes{static_cast<std::uint8_t*>(first), view.ByteLength()};
}

std::optional<BufferBytes> GetBufferArg(const Napi::CallbackInfo& info) {
  auto buffer = BufferArg(info, 1);
  if (!buffer) FailWithTypeError(info, "expect (json, buffer)");
  return buffer;
}

}  // namespace tavro::electron
