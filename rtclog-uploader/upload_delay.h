// The wait before rtclog_uploader loads the framework: the delay option read as a count of
// seconds, and a sleep that lasts that long whatever signals arrive. Called by
// HandleActionUploadLog on the program's single thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace korvo::rtclog_uploader {

// The decimal number at the start of `text` (leading white space skipped, an optional sign,
// digits up to the first other character; none gives 0). A negative number is no wait, and a
// number beyond what the sleep takes is the longest wait it takes.
std::uint32_t delaySeconds(const std::string& text);

// Sleeps until `duration` has passed on the monotonic clock; an interrupting signal only
// resumes the wait.
void sleepThrough(std::chrono::nanoseconds duration);

// How the upload waits out its delay: sleepThrough in the program. The fuzz target passes one
// that returns at once, since any input may ask for hours.
using Pause = std::function<void(std::chrono::seconds)>;

}  // namespace korvo::rtclog_uploader
