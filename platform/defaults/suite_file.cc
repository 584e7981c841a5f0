/*
 * Reads and merges one suite's JSON file in the per-user config folder. read uses the helpers that
 * only find existing folders, so reading never creates anything; merge creates the folder, takes
 * the lock, re-reads, applies the changes and replaces the file. Both treat text that does not
 * parse as an empty suite.
 */
#include "platform/defaults/suite_file.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/defaults/suite_json.h"
#include "platform/defaults/write_fault.h"
#include "platform/runtime_dirs/private_file.h"
#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {

namespace {

// The two helpers are passed in so that read can look only for existing folders while merge
// creates them.
FsResult<std::string> storeFolder(FsResult<std::string> (*config)(),
                                  FsResult<std::string> (*subdirectory)(const std::string&,
                                                                        std::string_view)) {
  auto base = config();
  if (!base) return base.error();
  return subdirectory(*base, "korvo-defaults");
}

}  // namespace

FsResult<DefaultsEntries> SuiteFile::read() const {
  auto dir = storeFolder(existingConfigDirectory, existingPrivateSubdirectory);
  // A folder that does not exist yet means an empty suite; any other error is passed up.
  if (!dir && dir.error().code == ENOENT) return DefaultsEntries();
  if (!dir) return dir.error();
  auto text = readPrivateFile(*dir + "/" + suite_name_ + ".json");
  if (!text) return text.error();
  // The optional inside the result is empty when the file is missing.
  if (!*text) return DefaultsEntries();
  auto suite = parseSuiteJson(**text);
  // Unparsable text reads as empty rather than as an error.
  return suite ? suiteEntries(*suite) : DefaultsEntries();
}

FsResult<DefaultsEntries> SuiteFile::merge(const PendingChanges& changes) const {
  auto dir = storeFolder(configDirectory, privateSubdirectory);
  if (!dir) return dir.error();
  const std::string path = *dir + "/" + suite_name_ + ".json";
  auto lock = lockPrivateFile(path);
  if (!lock) return lock.error();

  auto text = readPrivateFile(path);
  if (!text) return text.error();
  std::optional<rapidjson::Document> suite;
  if (*text) suite = parseSuiteJson(**text);
  // Only text that exists and fails to parse counts as damaged; a missing file starts an empty
  // suite.
  const bool damaged = *text && !suite;
  if (!suite) suite.emplace().SetObject();
  applyChanges(*suite, changes);

  // The injected fault returns before anything touches the disk, so the file stays as it was.
  if (const int injected = takeInjectedWriteFault()) return FsError{injected, path + ".tmp", "write (injected)"};
  if (damaged) {
    // Best effort, and by a second link so that readers never find the file missing.
    const std::string aside = path + ".corrupt";
    ::unlink(aside.c_str());
    ::link(path.c_str(), aside.c_str());
  }
  // On success the answer comes from the merged document in memory, not from reading the file
  // again.
  if (auto failed = replacePrivateFile(path, suiteJsonText(*suite), Durability::kSynced)) return *failed;
  return suiteEntries(*suite);
}

}  // namespace korvo::platform
