/*
 * Runs posted tasks one at a time, in posting order, on a single owned thread. post queues a task
 * under mutex_ and wakes run. run pops the front task and runs it with the lock released. stop
 * sets stopping_, which both post and run check. runAndWait is built on post.
 */
#include "platform/tavro_client_sdk/task_thread.h"

#include <memory>

namespace korvo::platform {

TaskThread::TaskThread() : thread_([this] { run(); }) {}

TaskThread::~TaskThread() { stop(); }

bool TaskThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

bool TaskThread::runAndWait(std::function<void()> task) {
  // The waiter learns the outcome from the task's own state: it ran, or it
  // was dropped unrun (its state destroyed with it).
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;
  };
  const auto outcome = std::make_shared<Outcome>();
  // Signal's destructor reports the outcome. When stop drops the queued lambda unrun, its
  // destruction still wakes the waiter, with ran false.
  struct Signal {
    std::shared_ptr<Outcome> outcome;
    bool ran = false;
    ~Signal() {
      if (!outcome) return;
      {
        std::lock_guard lock(outcome->mutex);
        outcome->finished = true;
        outcome->ran = ran;
      }
      outcome->done.notify_all();
    }
  };
  auto signal = std::make_shared<Signal>();
  signal->outcome = outcome;
  const bool posted = post([task = std::move(task), signal]() mutable {
    task();
    signal->ran = true;
    signal.reset();
  });
  if (!posted) return false;
  // Gives up the caller's reference so the queued lambda holds the last one; otherwise Signal
  // could not be destroyed before the wait ends.
  signal.reset();
  std::unique_lock lock(outcome->mutex);
  outcome->done.wait(lock, [&] { return outcome->finished; });
  return outcome->ran;
}

void TaskThread::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  std::lock_guard lock(mutex_);
  // dropped is destroyed after the lock is released, since locals end in reverse order. Dropped
  // tasks' destructors therefore run without mutex_ held.
  dropped.swap(tasks_);
}

void TaskThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (stopping_) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
  }
}

}  // namespace korvo::platform
