// The trace the icon appearance stand-in leaves instead of an effect: one line per call
// ("fetch", "save") appended to a private file in the runtime folder, where tests read it.
// Written by the stand-in class on the caller's thread; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

// <runtime folder>/korvo-sky-light/icon-appearance-calls; the folder is made private.
FsResult<std::string> skyLightCallJournalPath();

// Appends `call` and a newline in one write. Silent on failure: the calls it records
// answer nothing either.
void recordSkyLightCall(std::string_view call);

}  // namespace korvo::platform
