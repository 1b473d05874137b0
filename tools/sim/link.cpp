#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/crc16.h"
#include "sim_internal.h"

namespace sim {

Link::Link(Simulator::State* state) : state_(state) {
  if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

Link::~Link() {
  Stop();
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

void Link::Start() {
  thread_ = std::thread([this] { Run(); });
}

void Link::Stop() {
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
}

void Link::Wake() {
  uint8_t b = 1;
  ssize_t r = write(wake_[1], &b, 1);
  (void)r;
}

void Link::DrainWake() {
  uint8_t buf[64];
  while (read(wake_[0], buf, sizeof buf) > 0) {
  }
}

bool Link::Sleep(Clock::time_point until) {
  while (!Stopping()) {
    auto now = Clock::now();
    if (now >= until) return true;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd p{wake_[0], POLLIN, 0};
    ppoll(&p, 1, &ts, nullptr);
    // A wake means stop or a flag for the owner's loop, which looks at its flags
    // after every wait anyway.
    if (p.revents & POLLIN) DrainWake();
  }
  return false;
}

bool Link::Send(int fd, const uint8_t* data, size_t size, uint32_t baud, Clock::time_point start) {
  using namespace std::chrono;
  const auto stallLimit = Clock::now() + seconds(2) + nanoseconds(baud ? int64_t(size) * 10'000'000'000 / baud : 0);
  const nanoseconds byteTime(baud ? 10'000'000'000LL / baud : 0);
  size_t sent = 0;
  while (sent < size) {
    if (Stopping()) return false;
    size_t allowed = size;
    auto now = Clock::now();
    if (baud) {
      auto elapsed = now - start;
      allowed = elapsed < nanoseconds(0) ? 0 : std::min<size_t>(size, static_cast<size_t>(elapsed / byteTime));
      if (allowed <= sent) {
        // Sleep to the next byte's end, at least about a millisecond unless the last byte is due sooner.
        auto nextDue = start + byteTime * static_cast<int64_t>(sent + 1);
        auto lastDue = start + byteTime * static_cast<int64_t>(size);
        auto target = std::max(nextDue, now + microseconds(1000));
        if (target > lastDue) target = std::max(nextDue, lastDue);
        if (!Sleep(target)) return false;
        continue;
      }
    }
    // Sockets must not raise SIGPIPE in the host process when the peer has gone.
    ssize_t n = send(fd, data + sent, allowed - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, data + sent, allowed - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() > stallLimit) return false;
      pollfd p[2] = {{fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
      poll(p, 2, 50);
      continue;
    }
    return false;
  }
  return true;
}

Link::Served Link::ServeFrames(int fd, StreamFramer& framer, const std::string& name) {
  StreamFramer::Frame f;
  while (framer.Next(Clock::now(), &f)) {
    if (!f.ok) {
      state_->CountBad();
      continue;
    }
    Simulator::Action a = HandleFrame(*state_, name, f.decoded.data(), f.decoded.size());
    if (a.drop) return Served::Drop;
    if (!a.answer) continue;
    Framing framing;
    uint32_t baud;
    {
      std::lock_guard lock(state_->mu);
      framing = state_->framing;
      baud = state_->baud;
    }
    Bytes wire = Encode(framing, a.decoded, a.badCheck);
    // On a paced line the request is in only when its last byte has passed.
    auto start = std::max(Clock::now(), f.first + std::chrono::nanoseconds(
                                                      baud ? int64_t(f.wireBytes) * 10'000'000'000LL / baud : 0));
    start += std::chrono::milliseconds(a.delayMs);
    if (!baud && !Sleep(start)) return Served::Error;
    if (!a.foreign.empty()) {
      const Bytes other = Encode(framing, a.foreign);
      if (!Send(fd, other.data(), other.size(), baud, start)) return Served::Error;
      start += std::chrono::nanoseconds(baud ? int64_t(other.size()) * 10'000'000'000LL / baud : 0);
    }
    if (!Send(fd, wire.data(), wire.size(), baud, start)) return Served::Error;
  }
  return Served::Ok;
}

// ---- request assembly ----

void StreamFramer::Reset() {
  rx_.clear();
  discarding_ = false;
}

void StreamFramer::Feed(const uint8_t* data, size_t size, Clock::time_point now, Framing framing, uint32_t baud) {
  using namespace std::chrono;
  if (framing != framing_) {
    Reset();
    framing_ = framing;
  }
  // Silence that ends an RTU frame: 3.5 characters, at least 20 ms on these links;
  // an ASCII frame in progress is given up after a second.
  if (framing == Framing::Ascii)
    gap_ = seconds(1);
  else
    gap_ = std::max<Clock::duration>(milliseconds(20), nanoseconds(baud ? 35'000'000'000LL / baud : 0));
  if (size == 0) return;
  if (rx_.empty()) first_ = now;
  last_ = now;
  if (discarding_) return;
  rx_.insert(rx_.end(), data, data + size);
  if (rx_.size() > 8192) {  // garbage flood: drop it and wait for silence
    rx_.clear();
    discarding_ = true;
  }
}

std::optional<Clock::time_point> StreamFramer::Deadline() const {
  if (rx_.empty() && !discarding_) return std::nullopt;
  return last_ + gap_;
}

bool StreamFramer::Next(Clock::time_point now, Frame* out) {
  const bool silent = now - last_ >= gap_;
  if (discarding_) {
    if (!silent) return false;
    discarding_ = false;
    rx_.clear();
    return false;
  }
  if (rx_.empty()) return false;
  *out = Frame{};
  out->first = first_;

  if (framing_ == Framing::Ascii) {
    // Anything before ':' is noise; a new ':' restarts the frame.
    auto colon = std::find(rx_.begin(), rx_.end(), uint8_t(':'));
    if (colon == rx_.end()) {
      rx_.clear();
      return false;
    }
    rx_.erase(rx_.begin(), colon);
    for (size_t i = 1; i < rx_.size(); ++i) {
      if (rx_[i] == ':') {
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(i));
        i = 0;
        continue;
      }
      if (rx_[i] == '\n') {
        std::string text(rx_.begin(), rx_.begin() + static_cast<long>(i) + 1);
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(i) + 1);
        out->wireBytes = text.size();
        out->ok = AsciiDecode(text, &out->decoded);
        if (!rx_.empty()) first_ = last_;
        return true;
      }
    }
    if (silent || rx_.size() > 4300) {
      rx_.clear();
      out->ok = false;
      return true;
    }
    return false;
  }

  size_t need = RtuRequestLength(rx_.data(), rx_.size());
  auto crcOk = [&](size_t len) {
    if (len < 4 || len > rx_.size()) return false;
    uint16_t crc = Crc16Modbus(rx_.data(), len - 2);
    return rx_[len - 2] == (crc & 0xFF) && rx_[len - 1] == (crc >> 8);
  };
  auto take = [&](size_t len) {
    out->ok = true;
    out->wireBytes = len;
    out->decoded.assign(rx_.begin(), rx_.begin() + static_cast<long>(len) - 2);
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(len));
    if (!rx_.empty()) first_ = last_;
    return true;
  };
  auto fail = [&] {
    out->ok = false;
    out->wireBytes = rx_.size();
    rx_.clear();
    discarding_ = !silent;  // drop the rest of this burst
    return true;
  };
  if (need == SIZE_MAX || need > 2100) {
    // No length known from the function: the frame ends with silence.
    if (!silent) return false;
    if (crcOk(rx_.size())) return take(rx_.size());
    return fail();
  }
  if (need == 0 || rx_.size() < need) {
    if (silent) return fail();
    return false;
  }
  if (crcOk(need)) return take(need);
  // A write whose byte count is odd may carry one byte more than the count says.
  const bool oddCount = (rx_[1] == 0x10 && (rx_[6] & 1)) || (rx_[1] == 0x42 && (rx_[7] & 1)) ||
                        ((rx_[1] == 0x43 || rx_[1] == 0x44) && (rx_[11] & 1));
  if (oddCount) {
    if (rx_.size() > need) return crcOk(need + 1) ? take(need + 1) : fail();
    if (!silent) return false;
  }
  return fail();
}

}  // namespace sim
