/*
 * Turns an addon's export table and its owned-data functions into properties of its exports
 * object. installExportTable builds every descriptor and defines them in one call.
 * installFunctionWithData goes through createFunctionWithData, which ties `data` to the function's
 * lifetime or frees it on failure.
 */
#include "addon-support/export_table.h"

#include <vector>

namespace korvo::addon {

napi_status installExportTable(napi_env env, napi_value exports,
                               std::span<const ExportEntry> table) {
  std::vector<napi_property_descriptor> properties;
  // Reserving the table's size up front means no reallocation while descriptors are pushed.
  properties.reserve(table.size());
  for (const ExportEntry& entry : table) {
    properties.push_back(
        {entry.name, nullptr, entry.callback, nullptr, nullptr, nullptr, napi_default, nullptr});
  }
  return napi_define_properties(env, exports, properties.size(), properties.data());
}

napi_status createFunctionWithData(napi_env env, const char* name, napi_callback callback,
                                   void* data, napi_finalize finalize, napi_value* result) {
  napi_value function;
  napi_status status = napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, data, &function);
  // The finalizer is attached only once the function exists. If either step fails, the first
  // failing status is answered, after `finalize` has run.
  if (status == napi_ok) status = napi_add_finalizer(env, function, data, finalize, nullptr, nullptr);
  if (status != napi_ok) {
    // A function that exists but could not take ownership is never handed out,
    // so nothing can reach `data` any more.
    finalize(env, data, nullptr);
    return status;
  }
  *result = function;
  return napi_ok;
}

napi_status installFunctionWithData(napi_env env, napi_value exports, const char* name,
                                    napi_callback callback, void* data, napi_finalize finalize) {
  napi_value function;
  const napi_status status = createFunctionWithData(env, name, callback, data, finalize, &function);
  if (status != napi_ok) return status;
  // If this fails, `data` stays owned by the function already made, so it is not finalized here.
  return napi_set_named_property(env, exports, name, function);
}

}  // namespace korvo::addon
