// A helper process of the stand-in computer-use app, playing the party the
// host must refuse: it serves the app's listener, or sends the rendezvous
// message, in the app's place, optionally as another user. Started before the
// app makes any thread, so that it forks a process with one thread; it ends
// when the app does. The app's main thread uses it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/unique_fd.h"
#include "platform/xpc/xpc_object.h"

namespace korvo::computer_use_app {

struct DelegateOptions {
  bool servesListener = false;
  std::optional<uid_t> user;  // the delegate drops to this user and its group
};

class DelegateProcess {
 public:
  // The running delegate, or why it could not start.
  static std::variant<std::unique_ptr<DelegateProcess>, std::string> start(const DelegateOptions& options);
  ~DelegateProcess();
  DelegateProcess(const DelegateProcess&) = delete;
  DelegateProcess& operator=(const DelegateProcess&) = delete;

  // The endpoint of the listener it serves; none when it serves none.
  const std::optional<platform::XpcEndpoint>& listenerEndpoint() const { return listenerEndpoint_; }
  // Has it send the rendezvous message holding `endpoint` through the send
  // right `port`; it reports the outcome itself. Any thread.
  bool sendRendezvous(int port, const platform::XpcEndpoint& endpoint);

 private:
  DelegateProcess(pid_t pid, UniqueFd control) : pid_(pid), control_(std::move(control)) {}

  pid_t pid_;
  UniqueFd control_;
  std::optional<platform::XpcEndpoint> listenerEndpoint_;
};

}  // namespace korvo::computer_use_app
