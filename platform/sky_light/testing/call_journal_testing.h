// Test-only: the calls the icon appearance stand-in recorded so far in this user's
// runtime folder, oldest first. Tests only, any thread.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/sky_light/call_journal.h"

namespace korvo::platform::testing {

inline std::vector<std::string> recordedSkyLightCalls() {
  std::vector<std::string> calls;
  auto path = skyLightCallJournalPath();
  if (!path) return calls;
  std::ifstream journal(*path);
  for (std::string line; std::getline(journal, line);) calls.push_back(line);
  return calls;
}

}  // namespace korvo::platform::testing
