// Observes one notification in a process of its own and prints it, so that
// tests can see a post cross between processes.
//   notify_observer_helper distributed <name> [object]
//   notify_observer_helper darwin <name>
// Prints "ready" once observing, then "<name> <object or ->" for the first
// notification, and exits 0.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/notifications/darwin_notify_center.h"
#include "platform/notifications/distributed_notification_center.h"
#include "platform/runloop/run_loop.h"

namespace {

using namespace korvo::platform;

void printAndStop(const std::string& name, const std::optional<std::string>& object) {
  std::printf("%s %s\n", name.c_str(), object ? object->c_str() : "-");
  std::fflush(stdout);
  RunLoop::main().stop();
}

void onDarwin(DarwinNotifyCenter&, void*, const std::string& name) { printAndStop(name, std::nullopt); }

}  // namespace

int main(int argc, char** argv) {
  ::alarm(30);  // a test that never posts must not leave this process behind
  if (argc < 3) return 2;
  const std::string kind = argv[1];
  const std::string name = argv[2];
  const std::optional<std::string> object = argc > 3 ? std::optional<std::string>(argv[3]) : std::nullopt;
  if (kind == "distributed") {
    auto added = DistributedNotificationCenter::defaultCenter().addObserver(
        name, object, [](const DistributedNotification& note) { printAndStop(note.name, note.object); });
    if (!added) return 1;
  } else if (kind == "darwin") {
    if (DarwinNotifyCenter::shared().addObserver(nullptr, name, onDarwin)) return 1;
  } else {
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  RunLoop::main().run();
  return 0;
}
