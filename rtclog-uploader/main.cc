// rtclog_uploader: started by a caller outside the app with option pairs, for example
// -action uploadLog -libp <folder holding ZeltRTCSdk.framework>. Writes only log lines, to
// the system log; exits with the low 8 bits of the framework's upload result, or 0.
#include <string_view>
#include <vector>

#include "platform/system_log/system_log.h"
#include "rtclog-uploader/upload_delay.h"
#include "rtclog-uploader/uploader.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv, argv + argc);
  return korvo::rtclog_uploader::runUploader(arguments, korvo::platform::NSLog,
                                             korvo::rtclog_uploader::sleepThrough);
}
