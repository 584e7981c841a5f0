// A thread of the real-time SDK stand-in's engine that runs tasks one at a
// time, in order: the engine's event thread and its media thread. Tasks are
// posted from any thread; stop() runs on the thread that ends the engine.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvo::platform {

class TaskThread {
 public:
  TaskThread();
  // Stops first.
  ~TaskThread();

  // False once stopped: the task is dropped.
  bool post(std::function<void()> task);
  // Returns once the task has run on the thread; false when it never will
  // (stopped before it started). Never call it from the thread itself.
  bool runAndWait(std::function<void()> task);
  // Lets the running task finish, drops those not started, joins the thread.
  void stop();

  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace korvo::platform
