/*
 * Runs one-shot window timers from a map of pending entries keyed by window and id, shared under
 * mutex_. The first Start creates the clock thread; Loop sleeps until the nearest due time, marks
 * a due entry as handed and posts Fire to the UI thread. Fire checks the entry again, removes it
 * and calls OnTimer. Callers reach the service through Timers, which prefers a replacement set by
 * SetTimerService.
 */
#include "platform/timers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/dispatcher.h"
#include "platform/window.h"

namespace platform {
namespace {

// A clock thread that hands due timers to the UI thread. A timer stays pending until its
// handler is about to run, so setting it again meanwhile does nothing.
class ClockTimerService : public TimerService {
 public:
  ~ClockTimerService() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Start(Window* w, uint32_t id, uint32_t ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_pair(w, id);
    if (pending_.count(key)) return;
    pending_[key] = Entry{std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), false};
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    cv_.notify_all();
  }

  void Stop(Window* w, uint32_t id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(std::make_pair(w, id));
  }

  void Forget(Window* w) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->first.first == w) it = pending_.erase(it); else ++it;
    }
  }

 private:
  struct Entry {
    std::chrono::steady_clock::time_point due;
    bool handed = false;  // posted to the UI thread, not yet run
  };

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      auto now = std::chrono::steady_clock::now();
      auto next = now + std::chrono::hours(1);
      for (auto& [key, e] : pending_) {
        if (e.handed) continue;
        if (e.due <= now) {
          e.handed = true;
          auto k = key;
          // The lock is dropped while posting, so other threads may erase the entry meanwhile; k
          // is a copy because key refers into the map.
          lock.unlock();
          UiDispatcher::Instance().Post([this, k] { Fire(k); });
          lock.lock();
          next = now;  // the map may have changed: scan again
          break;
        }
        if (e.due < next) next = e.due;
      }
      if (next > now) cv_.wait_until(lock, next);
    }
  }

  void Fire(std::pair<Window*, uint32_t> key) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = pending_.find(key);
      // An entry stopped and started anew after the post has handed false, so the old post does
      // not fire it early.
      if (it == pending_.end() || !it->second.handed) return;  // stopped or forgotten
      // Removal comes before OnTimer and the lock ends with this block, so the handler can set the
      // same timer again.
      pending_.erase(it);
    }
    key.first->OnTimer(key.second);
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::pair<Window*, uint32_t>, Entry> pending_;
  std::thread thread_;
  bool quit_ = false;
};

ClockTimerService& DefaultService() {
  static ClockTimerService s;
  return s;
}

std::atomic<TimerService*> g_service{nullptr};

}  // namespace

TimerService& Timers() {
  TimerService* s = g_service.load();
  return s ? *s : DefaultService();
}

void SetTimerService(TimerService* service) { g_service.store(service); }

}  // namespace platform
