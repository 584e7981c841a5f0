// hostsense: started by the host app, prints one JSON line with the machine
// token, its derived codes and the virtual-machine verdict, and ends with 0,
// 1 (an error line on standard error) or 101 (an abnormal end).
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "identity-probe/detector_threads.h"
#include "identity-probe/probe_main.h"
#include "identity-probe/system_probe.h"
#include "platform/bastide/bdsdk.h"
#include "platform/keychain/keychain.h"

int main(int argc, char** argv) {
  using namespace korvo::hostsense;
  // A closed standard output must fail the write, not end the process.
  signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string_view> arguments(argv, argv + argc);
  const char* path = std::getenv("PATH");
  const SystemProbe probe(path ? path : "");
  ProbeEnvironment environment{
      .disable_keychain_interaction = [] { return SecKeychainSetUserInteractionAllowed(false); },
      .library = {bdsdk_init, bdsdk_get_token, bdsdk_submit_account, bdsdk_release_token},
      .collect_indicators = [&probe] { return collect_indicators(probe); },
  };
  // _exit: a library or detector thread may still be running, and nothing may
  // be destroyed under it.
  _exit(probe_main(arguments, environment));
}
