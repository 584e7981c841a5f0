// The log folder handed to the framework when the caller names none. Called by runUploader
// on the program's single thread.
#pragma once

#include <string>

namespace korvo::rtclog_uploader {

// $HOME, "/Documents/" and "Zelt_RTC_Log/" joined as they stand. With HOME unset, the home
// folder comes from the user database; a user without one gets the folder from the root.
std::string GetDefaultLogDirPath();

}  // namespace korvo::rtclog_uploader
