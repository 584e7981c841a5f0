// How the listener and the fn shortcut reach the script: one call per press,
// queued without blocking from whatever thread saw it, and one release when
// they are done. The addon makes it over a script callback; tests count.
#pragma once

namespace korvo::pressport {

class PressChannel {
 public:
  virtual ~PressChannel() = default;
  // Any thread; a call the channel refuses (it is closing) is dropped.
  virtual void call() = 0;
  virtual void release() = 0;
};

}  // namespace korvo::pressport
