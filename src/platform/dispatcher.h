#pragma once
// The UI thread's call queue. Other threads run code on the UI thread and wait for it;
// a UI thread that waits for another thread keeps serving these calls, so no wait can
// deadlock.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class UiDispatcher {
 public:
  static UiDispatcher& Instance();

  // The calling thread becomes the UI thread.
  void SetUiThread();
  bool IsUiThread() const;
  bool HasUiThread() const;

  // Called from any thread whenever a call is queued; the event loop then calls Drain().
  void SetWakeHook(std::function<void()> hook);

  // Runs fn on the UI thread and waits for it. Runs it at once when called on the UI
  // thread or when no UI thread is set.
  void Invoke(const std::function<void()>& fn);
  // Queues fn for the UI thread without waiting (runs it at once when no UI thread is set).
  void Post(std::function<void()> fn);
  // UI thread: runs every queued call. Returns how many ran.
  int Drain();
  // Waits until done() is true or the time-out (ms, negative = no limit) passes. On the UI
  // thread it serves queued calls meanwhile. Returns done().
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = -1);

 private:
  UiDispatcher() = default;
  struct Call {
    std::function<void()> fn;
    bool* finished = nullptr;  // set under the lock when a waited call has run
  };
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Call> queue_;
  std::function<void()> wake_;
  std::thread::id ui_thread_{};
  bool has_ui_thread_ = false;
};

}  // namespace platform
