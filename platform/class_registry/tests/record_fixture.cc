// A framework as an outside vendor would build it: classes described by C records only.
#include <cstdint>

#include "platform/class_registry/class_record.h"

namespace {

std::int32_t answer() { return 42; }
std::int32_t add(std::int32_t a, std::int32_t b) { return a + b; }
using Adder = std::int32_t (*)(std::int32_t, std::int32_t);
Adder getAdder() { return &add; }

// Casts any function pointer to the record's generic type; Method::as casts it back only when the
// declared text matches the requested signature.
template <class F>
KorvoMethodImp imp(F* function) {
  return reinterpret_cast<KorvoMethodImp>(function);
}

// Shared by several records below; the text forms follow the grammar that CSignature produces.
const KorvoMethodRecord kEngineMethods[] = {
    {"answer", "i32()", imp(&answer)},
    {"getAdder", "[i32(i32,i32)]()", imp(&getAdder)},
};
// An entry whose implementation pointer is null, which makes the whole NullImp record rejected.
const KorvoMethodRecord kNullImp[] = {{"answer", "i32()", nullptr}};

}  // namespace

extern "C" {

// Declares the record extern first because a const at namespace scope would otherwise have
// internal linkage and no exported symbol; the symbol name is korvo_class_record_ plus the class
// name.
#define RECORD(symbol, version, name, superclass, methods, count)           \
  extern const KorvoClassRecord korvo_class_record_##symbol;                \
  const KorvoClassRecord korvo_class_record_##symbol = {version, name, superclass, count, methods};

// Apart from RecordEngine and RootRecord, each record breaks one rule: a wrong name, a newer
// version, an unknown superclass, a count with no table, or a null implementation.
RECORD(RecordEngine, KORVO_CLASS_RECORD_VERSION, "RecordEngine", "NSObject", kEngineMethods, 2)
RECORD(RootRecord, KORVO_CLASS_RECORD_VERSION, "RootRecord", nullptr, kEngineMethods, 2)
RECORD(MisnamedRecord, KORVO_CLASS_RECORD_VERSION, "SomethingElse", "NSObject", kEngineMethods, 2)
RECORD(FutureRecord, KORVO_CLASS_RECORD_VERSION + 1, "FutureRecord", "NSObject", kEngineMethods, 2)
RECORD(OrphanRecord, KORVO_CLASS_RECORD_VERSION, "OrphanRecord", "NoSuchBase", kEngineMethods, 2)
RECORD(MissingMethods, KORVO_CLASS_RECORD_VERSION, "MissingMethods", "NSObject", nullptr, 1)
RECORD(NullImp, KORVO_CLASS_RECORD_VERSION, "NullImp", "NSObject", kNullImp, 1)

#undef RECORD
}
