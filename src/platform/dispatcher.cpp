/*
 * Passes calls from other threads to the UI thread through a queue guarded by one mutex. Invoke
 * and Post add calls, and Drain, run by the UI thread, executes them in order. Until SetUiThread
 * has been called, both run the function directly on the caller's thread.
 */
#include "platform/dispatcher.h"

#include <chrono>

namespace platform {

UiDispatcher& UiDispatcher::Instance() {
  static UiDispatcher d;
  return d;
}

void UiDispatcher::SetUiThread() {
  std::lock_guard<std::mutex> lock(mutex_);
  ui_thread_ = std::this_thread::get_id();
  has_ui_thread_ = true;
}

bool UiDispatcher::IsUiThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return has_ui_thread_ && ui_thread_ == std::this_thread::get_id();
}

bool UiDispatcher::HasUiThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return has_ui_thread_;
}

void UiDispatcher::SetWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(hook);
}

void UiDispatcher::Invoke(const std::function<void()>& fn) {
  std::function<void()> wake;
  bool finished = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Queuing from the UI thread would make it wait for itself, so the call runs here, with the
    // mutex released in case fn uses the dispatcher.
    if (!has_ui_thread_ || ui_thread_ == std::this_thread::get_id()) {
      lock.unlock();
      fn();
      return;
    }
    // The queue keeps a pointer to a local variable, which stays valid because Invoke does not
    // return before Drain sets it. The caller must hold no lock that the UI thread needs
    // meanwhile.
    queue_.push_back(Call{fn, &finished});
    wake = wake_;
  }
  cv_.notify_all();
  // The hook is copied under the lock but called outside it, so it may use the dispatcher itself.
  if (wake) wake();
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [&] { return finished; });
}

void UiDispatcher::Post(std::function<void()> fn) {
  std::function<void()> wake;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!has_ui_thread_) {
      lock.unlock();
      fn();
      return;
    }
    // Unlike Invoke, a Post from the UI thread is also queued and runs at a later Drain.
    queue_.push_back(Call{std::move(fn), nullptr});
    wake = wake_;
  }
  cv_.notify_all();
  if (wake) wake();
}

int UiDispatcher::Drain() {
  int count = 0;
  for (;;) {
    Call call;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) break;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the mutex, so the function may queue further calls; this same loop picks them
    // up.
    call.fn();
    ++count;
    if (call.finished) {
      std::lock_guard<std::mutex> lock(mutex_);
      *call.finished = true;
    }
    cv_.notify_all();
  }
  return count;
}

// A negative timeout waits without limit, and 0 still tests the condition. On the UI thread the
// queue is served while waiting, or a worker blocked in Invoke could never meet the condition.
bool UiDispatcher::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  const bool serve = IsUiThread();
  for (;;) {
    if (serve) Drain();
    if (done()) return true;
    if (timeout_ms >= 0 && clock::now() >= deadline) return done();
    std::unique_lock<std::mutex> lock(mutex_);
    // Wake for a queued call, or poll the condition every few milliseconds.
    cv_.wait_for(lock, std::chrono::milliseconds(2), [&] { return serve && !queue_.empty(); });
  }
}

}  // namespace platform
