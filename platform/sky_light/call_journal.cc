/*
 * Finds the journal file under the runtime subdirectory and appends one line per recorded call,
 * giving up quietly when the folder or the file cannot be had.
 */
#include "platform/sky_light/call_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {

FsResult<std::string> skyLightCallJournalPath() {
  auto folder = runtimeSubdirectory("korvo-sky-light");
  if (!folder) return folder.error();
  return *folder + "/icon-appearance-calls";
}

void recordSkyLightCall(std::string_view call) {
  auto path = skyLightCallJournalPath();
  if (!path) return;
  auto file = openPrivateFile(*path, O_WRONLY | O_CREAT | O_APPEND);
  if (!file) return;
  std::string line(call);
  line += '\n';
  // O_APPEND places each line at the file's end at the moment of the write.
  [[maybe_unused]] const auto written = ::write(file->get(), line.data(), line.size());
}

}  // namespace korvo::platform
