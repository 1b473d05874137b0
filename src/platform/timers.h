#pragma once
// One background clock for every window timer; due timers are run on the UI thread.
#include <cstdint>

namespace platform {

class Window;

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Starts (window, id) unless it is already pending.
  virtual void Start(Window* w, uint32_t id, uint32_t ms) = 0;
  virtual void Stop(Window* w, uint32_t id) = 0;
  // Forgets every timer of a window that is being destroyed.
  virtual void Forget(Window* w) = 0;
};

TimerService& Timers();
// Replaces the timer service (tests); nullptr restores the default clock thread.
void SetTimerService(TimerService* service);

}  // namespace platform
