#include "media-bridge/argument_conventions.h"

#include "media-bridge/json_members.h"

namespace tavro::electron {

Napi::Value FailWithTypeError(const Napi::CallbackInfo& info, const char* message) {
  Napi::TypeError::New(info.Env(), message).ThrowAsJavaScriptException();
  return Napi::Number::New(info.Env(), -1);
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

bool ReadBoolArg(const Napi::CallbackInfo& info, std::size_t index) {
  return index < info.Length() && info[index].ToBoolean().Value();
}

std::optional<std::span<std::uint8_t>> BufferArg(const Napi::CallbackInfo& info, std::size_t index) {
  if (index >= info.Length() || !info[index].IsBuffer()) return std::nullopt;
  auto buffer = info[index].As<Napi::Buffer<std::uint8_t>>();
  return std::span<std::uint8_t>(buffer.Data(), buffer.Length());
}

}  // namespace tavro::electron
