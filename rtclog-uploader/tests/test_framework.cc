// The SDK's framework as the uploader's tests need it, built once per variant (one
// FRAMEWORK_* definition), its class described by a record as a vendor's framework would.
// The working entry writes the seven texts it gets to standard output, each ended by a NUL,
// and answers $TEST_FRAMEWORK_RESULT.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/class_registry/class_record.h"

using UploadLogPrivate = std::int32_t (*)(const char*, const char*, const char*, const char*,
                                          const char*, const char*, const char*);

#if defined(FRAMEWORK_UNLOADABLE)
// A dependency the loader cannot find, as when the framework was built against another SDK.
extern "C" UploadLogPrivate zelt_missing_dependency();
#endif

namespace {

template <class F>
KorvoMethodImp imp(F* function) {
  return reinterpret_cast<KorvoMethodImp>(function);
}

constexpr const char* kGetterSignature = "[i32(cstr,cstr,cstr,cstr,cstr,cstr,cstr)]()";

#if defined(FRAMEWORK_WORKING)
std::int32_t uploadLogPrivate(const char* apid, const char* akid, const char* akscrt,
                              const char* sectkn, const char* edpt, const char* bukt,
                              const char* logp) {
  std::string received;
  for (const char* text : {apid, akid, akscrt, sectkn, edpt, bukt, logp}) {
    received += text != nullptr ? text : "<null>";
    received += '\0';
  }
  if (::write(STDOUT_FILENO, received.data(), received.size()) < 0) return -2;
  const char* result = std::getenv("TEST_FRAMEWORK_RESULT");
  return result != nullptr ? static_cast<std::int32_t>(std::strtol(result, nullptr, 10)) : 0;
}
UploadLogPrivate getUploadLogPrivate() { return &uploadLogPrivate; }
#elif defined(FRAMEWORK_NULL_ENTRY)
UploadLogPrivate getUploadLogPrivate() { return nullptr; }
#elif defined(FRAMEWORK_UNLOADABLE)
UploadLogPrivate getUploadLogPrivate() { return zelt_missing_dependency(); }
#endif

#if defined(FRAMEWORK_OTHER_SIGNATURE)
// An older entry, without the log folder.
using OlderEntry = std::int32_t (*)(const char*, const char*, const char*, const char*,
                                    const char*, const char*);
OlderEntry getUploadLogPrivate() { return nullptr; }
const KorvoMethodRecord kMethods[] = {
    {"getUploadLogPrivate", "[i32(cstr,cstr,cstr,cstr,cstr,cstr)]()", imp(&getUploadLogPrivate)},
};
#elif defined(FRAMEWORK_NO_METHOD) || defined(FRAMEWORK_NO_CLASS)
const char* version() { return "1.0"; }
const KorvoMethodRecord kMethods[] = {{"getVersion", "cstr()", imp(&version)}};
#else
const KorvoMethodRecord kMethods[] = {
    {"getUploadLogPrivate", kGetterSignature, imp(&getUploadLogPrivate)},
};
#endif

}  // namespace

extern "C" {

#if defined(FRAMEWORK_NO_CLASS)
// Only a class of a near name.
extern const KorvoClassRecord korvo_class_record_ZeltRtcEngine;
const KorvoClassRecord korvo_class_record_ZeltRtcEngine = {
    KORVO_CLASS_RECORD_VERSION, "ZeltRtcEngine", "NSObject", 1, kMethods};
#else
extern const KorvoClassRecord korvo_class_record_ZeltRtcEngineImpl;
const KorvoClassRecord korvo_class_record_ZeltRtcEngineImpl = {
    KORVO_CLASS_RECORD_VERSION, "ZeltRtcEngineImpl", "NSObject", 1, kMethods};
#endif
}
