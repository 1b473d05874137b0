/*
 * Answers requests that arrive as single datagrams on a loopback port. One thread receives a
 * datagram, checks and decodes it in the current framing, passes it to HandleFrame and sends the
 * encoded result back to the sender. It handles one datagram at a time, so a delayed answer also
 * holds up the requests queued behind it.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "link/crc16.h"
#include "sim_internal.h"

namespace sim {

int BindLoopbackSocket(int type, uint16_t port, uint16_t* bound);

namespace {

// One datagram is one frame, as RTU bytes or as ASCII text.
class UdpLink : public Link {
 public:
  UdpLink(Simulator::State* s, uint16_t port, uint16_t* bound) : Link(s) {
    fd_ = BindLoopbackSocket(SOCK_DGRAM, port, bound);
  }
  ~UdpLink() override {
    Stop();
    close(fd_);
  }

 protected:
  void Run() override {
    uint8_t buf[8192];
    while (!Stopping()) {
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
      poll(fds, 2, 1000);
      if (fds[0].revents & POLLIN) DrainWake();
      if (Stopping()) break;
      if (!(fds[1].revents & POLLIN)) continue;
      sockaddr_storage peer{};
      socklen_t peerLen = sizeof peer;
      ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &peerLen);
      if (n <= 0) continue;
      // Taken before the request is handled, so that handling time counts towards the delay
      // instead of adding to it.
      const auto arrived = Clock::now();
      Framing framing;
      uint32_t baud;
      {
        std::lock_guard lock(state_->mu);
        framing = state_->framing;
        baud = state_->baud;
      }
      Bytes decoded;
      bool ok = false;
      if (framing == Framing::Rtu) {
        // The shortest frame is address, function and two CRC bytes. The CRC covers all but the
        // last two bytes and comes low byte first.
        if (n >= 4) {
          uint16_t crc = Crc16Modbus(buf, static_cast<size_t>(n) - 2);
          ok = buf[n - 2] == (crc & 0xFF) && buf[n - 1] == (crc >> 8);
          if (ok) decoded.assign(buf, buf + n - 2);
        }
      } else {
        ok = AsciiDecode(std::string(buf, buf + n), &decoded);
      }
      if (!ok) {
        state_->CountBad();
        continue;
      }
      Simulator::Action a = HandleFrame(*state_, "udp", decoded.data(), decoded.size());
      // There is no connection to close here, so a drop is simply silence.
      if (!a.answer || a.drop) continue;
      Bytes wire = Encode(framing, a.decoded, a.badCheck);
      // A datagram arrives whole: on a paced line it goes out when the request and
      // the answer would have passed the line.
      auto due = arrived + std::chrono::milliseconds(a.delayMs) +
                 std::chrono::nanoseconds(baud ? int64_t(n + wire.size()) * 10'000'000'000LL / baud : 0);
      // The foreign answer takes the time slot computed above, and the own answer moves back by
      // the foreign one's line time: 12 bytes at 9600 baud are 120 bits, or 12.5 ms.
      if (!a.foreign.empty()) {
        const Bytes other = Encode(framing, a.foreign);
        if (!Sleep(due)) break;
        sendto(fd_, other.data(), other.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLen);
        due += std::chrono::nanoseconds(baud ? int64_t(other.size()) * 10'000'000'000LL / baud : 0);
      }
      // A false result ends the loop with the answer unsent.
      if (!Sleep(due)) break;
      sendto(fd_, wire.data(), wire.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLen);
    }
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<Link> MakeUdpLink(Simulator::State* state, uint16_t port, uint16_t* bound) {
  return std::make_unique<UdpLink>(state, port, bound);
}

}  // namespace sim
