/*
 * Waits, writes and sleeps against an absolute deadline while staying open to a break from another
 * thread. The break is a byte in a pipe, which poll can watch beside the descriptor, plus the time
 * it was raised, which TakeFresh uses to judge its age. A wait that sees the break clears it, so
 * one break ends one operation.
 */
#include "io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace transport {

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int PollTimeoutMs(TimePoint deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up so that poll does not return just short of the deadline. The one-minute cap is
  // harmless to longer waits, as callers check the clock and poll again.
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
  return ms > 60000 ? 60000 : static_cast<int>(ms);
}

}  // namespace

BreakSignal::BreakSignal() {
  // Non-blocking on both ends: Drain reads until the pipe is empty, and Raise must not stall on a
  // full one.
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
}

BreakSignal::~BreakSignal() {
  if (pipe_[0] >= 0) close(pipe_[0]);
  if (pipe_[1] >= 0) close(pipe_[1]);
}

void BreakSignal::Raise() {
  int64_t now = NowNs();
  // Zero means no break, so a clock reading of 0 is stored as 1. The time goes in before the byte;
  // otherwise a waiter could wake and clear first, leaving a stale time behind.
  raisedAt_.store(now == 0 ? 1 : now);
  const char b = 1;
  // A full pipe already wakes every wait.
  [[maybe_unused]] ssize_t r = write(pipe_[1], &b, 1);
}

void BreakSignal::Drain() {
  char buf[64];
  while (read(pipe_[0], buf, sizeof buf) > 0) {
  }
}

bool BreakSignal::TakeFresh() {
  Drain();
  const int64_t at = raisedAt_.exchange(0);
  // In nanoseconds: a break 30 ms old applies, one 80 ms old does not.
  return at != 0 && NowNs() - at < kFreshMs * 1000000;
}

void BreakSignal::Clear() {
  Drain();
  raisedAt_.store(0);
}

WaitResult WaitFor(int fd, short events, TimePoint deadline, BreakSignal& brk) {
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {brk.fd(), POLLIN, 0}};
    const int n = poll(p, 2, PollTimeoutMs(deadline));
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kError;
    }
    // Checked first, so a break wins over a ready descriptor.
    if (p[1].revents & POLLIN) {
      brk.Clear();
      return WaitResult::kBroken;
    }
    if (p[0].revents & POLLNVAL) return WaitResult::kError;
    if (p[0].revents & (events | POLLHUP | POLLERR)) return WaitResult::kReady;
    if (Clock::now() >= deadline) return WaitResult::kTimeout;
  }
}

WaitResult WriteAll(int fd, bool socket, const uint8_t* data, size_t size, TimePoint deadline,
                    BreakSignal& brk, int* error) {
  size_t done = 0;
  *error = 0;
  while (done < size) {
    const ssize_t n = socket ? send(fd, data + done, size - done, MSG_NOSIGNAL)
                             : write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = errno;
      return WaitResult::kError;
    }
    // Reached only when the descriptor takes no more for now, so a write that never stalls looks
    // at neither deadline nor break.
    const WaitResult w = WaitFor(fd, POLLOUT, deadline, brk);
    if (w != WaitResult::kReady) return w;
  }
  return WaitResult::kReady;
}

bool SleepUntil(TimePoint deadline, BreakSignal& brk) {
  for (;;) {
    pollfd p = {brk.fd(), POLLIN, 0};
    const int n = poll(&p, 1, PollTimeoutMs(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0 && (p.revents & POLLIN)) {
      brk.Clear();
      return false;
    }
    if (Clock::now() >= deadline) return true;
  }
}

std::string ErrnoText(int error) {
  char buf[256];
  // This strerror_r returns the text, which need not be in buf.
  const char* text = strerror_r(error, buf, sizeof buf);
  return std::string(text) + " (код " + std::to_string(error) + ")";
}

}  // namespace transport
