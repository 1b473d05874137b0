#pragma once
// Waiting on a descriptor with a time limit and a break signal that another thread raises.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace transport {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

inline TimePoint After(int64_t ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Raised by Disconnect (any thread). A wait in progress wakes at once. A break raised
// just before an operation began (within kFreshMs: the stop raced the operation's start)
// still applies to it; an older one is forgotten, since a stop waits far longer than that
// before the next operation may start.
class BreakSignal {
 public:
  static constexpr int64_t kFreshMs = 50;

  BreakSignal();
  ~BreakSignal();
  BreakSignal(const BreakSignal&) = delete;
  BreakSignal& operator=(const BreakSignal&) = delete;

  bool ok() const { return pipe_[0] >= 0; }
  int fd() const { return pipe_[0]; }
  void Raise();
  // At the start of an operation: true when a fresh break applies. Clears it.
  bool TakeFresh();
  // Forgets any break.
  void Clear();

 private:
  void Drain();
  int pipe_[2] = {-1, -1};
  std::atomic<int64_t> raisedAt_{0};  // steady clock ns, 0 = none
};

enum class WaitResult { kReady, kTimeout, kBroken, kError };

// Waits until fd has one of `events` (POLLIN/POLLOUT; hang-up and errors count as ready,
// so that the following read or write reports them), the deadline passes or the break
// is raised (then it is cleared).
WaitResult WaitFor(int fd, short events, TimePoint deadline, BreakSignal& brk);

// Writes all bytes. Sockets are written with MSG_NOSIGNAL.
WaitResult WriteAll(int fd, bool socket, const uint8_t* data, size_t size, TimePoint deadline,
                    BreakSignal& brk, int* error);

// Sleeps until the deadline unless the break is raised (then false).
bool SleepUntil(TimePoint deadline, BreakSignal& brk);

// errno as text: "<text> (код N)".
std::string ErrnoText(int error);

}  // namespace transport
