/* The class record a loadable framework exports so that its classes can be found by name
 * once its bundle is loaded. Written by framework authors in C; read by the class registry
 * (any thread) through dlsym on the framework's handle. */
#ifndef KORVO_PLATFORM_CLASS_RECORD_H
#define KORVO_PLATFORM_CLASS_RECORD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A framework exports one record per class under the symbol
 * KORVO_CLASS_RECORD_PREFIX followed by the class name, e.g. korvo_class_record_Engine. */
#define KORVO_CLASS_RECORD_PREFIX "korvo_class_record_"
#define KORVO_CLASS_RECORD_VERSION 1u

typedef void (*KorvoMethodImp)(void);

/* `signature` is the C signature of `imp`: the return type, then the argument types in
 * parentheses, separated by commas, with these names: void, bool, i32, u32, i64, u64, f64,
 * cstr (const char*), ptr (void*), and a function pointer as its own signature in brackets.
 * int32_t f(const char*, uint32_t) is "i32(cstr,u32)"; a function answering a pointer to
 * it, taking nothing, is "[i32(cstr,u32)]()". A caller asking for another signature is
 * refused the method. */
typedef struct KorvoMethodRecord {
  const char* selector;
  const char* signature;
  KorvoMethodImp imp;
} KorvoMethodRecord;

/* Only class methods: a record describes what a caller can reach without an instance.
 * `superclass` must name an already registered class (usually "NSObject"), or be null
 * for a root class. */
typedef struct KorvoClassRecord {
  uint32_t version;
  const char* name;
  const char* superclass;
  uint32_t class_method_count;
  const KorvoMethodRecord* class_methods;
} KorvoClassRecord;

#ifdef __cplusplus
}
#endif

#endif
