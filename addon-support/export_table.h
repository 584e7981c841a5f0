// Installing an addon's script functions on its exports object, from its
// AddonInit; also functions that own a native context (their data), freed when
// the function is collected. Script thread only.
#pragma once

#include <node_api.h>

#include <span>

namespace korvo::addon {

struct ExportEntry {
  const char* name;
  napi_callback callback;
};

// One property definition for the whole table: default attributes, no data, in
// the table's order.
napi_status installExportTable(napi_env env, napi_value exports,
                               std::span<const ExportEntry> table);

// A function named `name` whose callback receives `data`. The function owns
// `data`: `finalize` runs once, when the function is collected or the
// environment torn down, or before this answers when the function could not be
// made with it (so the caller never frees `data` itself).
napi_status createFunctionWithData(napi_env env, const char* name, napi_callback callback,
                                   void* data, napi_finalize finalize, napi_value* result);

// createFunctionWithData, then set as the property `name` of `exports`.
napi_status installFunctionWithData(napi_env env, napi_value exports, const char* name,
                                    napi_callback callback, void* data, napi_finalize finalize);

}  // namespace korvo::addon
