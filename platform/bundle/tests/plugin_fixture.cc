// The executable of a test bundle: code whose address tells which bundle it was loaded from,
// state that shows whether the code stayed mapped, and a class record.
#include <cstdint>

#include "platform/class_registry/class_record.h"

namespace {

std::int32_t loadsSeen = 0;
std::int32_t answer() { return 7; }

const KorvoMethodRecord kMethods[] = {
    {"answer", "i32()", reinterpret_cast<KorvoMethodImp>(&answer)},
};

}  // namespace

extern "C" {

std::int32_t bundle_fixture_count() { return ++loadsSeen; }

extern const KorvoClassRecord korvo_class_record_BundleFixtureEngine;
const KorvoClassRecord korvo_class_record_BundleFixtureEngine = {
    KORVO_CLASS_RECORD_VERSION, "BundleFixtureEngine", "NSObject", 1, kMethods};
}
