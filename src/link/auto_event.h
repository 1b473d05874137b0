#pragma once
// An auto-reset event: Set wakes one wait (or the next one), a successful wait resets it.
#include <chrono>
#include <condition_variable>
#include <mutex>

class CAutoResetEvent {
 public:
  // Both return true: kept as results for the callers that test them.
  bool Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
    return true;
  }
  bool Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
    return true;
  }
  // Waits up to timeout_ms (0: test only, negative: no limit). True when it was
  // signalled; the event is then reset.
  bool Wait(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeout_ms < 0)
      cv_.wait(lock, [&] { return signalled_; });
    else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return signalled_; }))
      return false;
    signalled_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};
