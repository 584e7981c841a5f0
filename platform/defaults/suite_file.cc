#include "platform/defaults/suite_file.h"

#include <unistd.h>

#include <optional>

#include "platform/defaults/suite_json.h"
#include "platform/defaults/write_fault.h"
#include "platform/runtime_dirs/private_file.h"
#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {

FsResult<std::string> SuiteFile::folder() const {
  auto config = configDirectory();
  if (!config) return config.error();
  return privateSubdirectory(*config, "korvo-defaults");
}

FsResult<DefaultsEntries> SuiteFile::read() const {
  auto dir = folder();
  if (!dir) return dir.error();
  auto text = readPrivateFile(*dir + "/" + suite_name_ + ".json");
  if (!text) return text.error();
  if (!*text) return DefaultsEntries();
  auto suite = parseSuiteJson(**text);
  return suite ? suiteEntries(*suite) : DefaultsEntries();
}

FsResult<DefaultsEntries> SuiteFile::merge(const PendingChanges& changes) const {
  auto dir = folder();
  if (!dir) return dir.error();
  const std::string path = *dir + "/" + suite_name_ + ".json";
  auto lock = lockPrivateFile(path);
  if (!lock) return lock.error();

  auto text = readPrivateFile(path);
  if (!text) return text.error();
  std::optional<rapidjson::Document> suite;
  if (*text) suite = parseSuiteJson(**text);
  const bool damaged = *text && !suite;
  if (!suite) suite.emplace().SetObject();
  applyChanges(*suite, changes);

  if (const int injected = takeInjectedWriteFault()) return FsError{injected, path + ".tmp", "write (injected)"};
  if (damaged) {
    // Best effort, and by a second link so that readers never find the file missing.
    const std::string aside = path + ".corrupt";
    ::unlink(aside.c_str());
    ::link(path.c_str(), aside.c_str());
  }
  if (auto failed = replacePrivateFile(path, suiteJsonText(*suite), Durability::kSynced)) return *failed;
  return suiteEntries(*suite);
}

}  // namespace korvo::platform
