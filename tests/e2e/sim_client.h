/*
 * Test clients that send exact bytes and hand back exactly what arrives, without interpreting it.
 * FdClient owns one descriptor and does the sending and timed reading, while the TCP, UDP and pty
 * clients differ only in how that descriptor is opened. A failed open or connect leaves it at -1,
 * so a test checks ok() before it talks. Time-outs are not errors: the readers return what came so
 * far, possibly nothing, and the test judges the length.
 */
#pragma once
// Raw loopback / pty clients for talking to the simulator byte by byte in tests.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "link/crc16.h"

namespace simtest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Request bytes + CRC low byte first (independent of the simulator's own framing code).
inline Bytes WithCrc(Bytes b) {
  uint16_t crc = Crc16Modbus(b.data(), b.size());
  b.push_back(static_cast<uint8_t>(crc & 0xFF));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  return b;
}

// The last two bytes are the CRC of everything before them, low byte first, so the shortest frame
// accepted is one byte plus its CRC.
inline bool CrcOk(const Bytes& b) {
  if (b.size() < 3) return false;
  uint16_t crc = Crc16Modbus(b.data(), b.size() - 2);
  return b[b.size() - 2] == (crc & 0xFF) && b[b.size() - 1] == (crc >> 8);
}

inline void Be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v & 0xFF));
}

// A file descriptor that can be written and read with time-outs.
class FdClient {
 public:
  FdClient() = default;
  explicit FdClient(int fd) : fd_(fd) {}
  FdClient(const FdClient&) = delete;
  FdClient& operator=(const FdClient&) = delete;
  // Copying is deleted above, so one object owns the descriptor and it is closed once.
  ~FdClient() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

  bool Send(const Bytes& b) { return Send(b.data(), b.size()); }
  bool Send(const std::string& s) { return Send(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  bool Send(const uint8_t* p, size_t n) {
    size_t done = 0;
    while (done < n) {
      // write may take only part of the data, so the loop goes on from the first unsent byte.
      ssize_t r = write(fd_, p + done, n - done);
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    return true;
  }

  // Reads until `n` bytes came or `timeoutMs` passed; returns what came.
  Bytes ReadN(size_t n, int timeoutMs = 2000) {
    Bytes out;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n) {
      // The wait is worked out anew from a fixed deadline, so bytes that trickle in cannot stretch
      // the total time.
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) break;
      uint8_t buf[4096];
      // Reading no more than is still wanted leaves later stream bytes for the next call.
      ssize_t r = read(fd_, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) {
        eof_ = true;
        break;
      }
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }

  // Reads until nothing more comes for `idleMs` (or `timeoutMs` in all).
  Bytes ReadIdle(int idleMs = 150, int timeoutMs = 3000) {
    Bytes out;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      // The idle limit also applies before the first byte, so an answer that starts later than
      // idleMs is read as no answer.
      if (poll(&p, 1, idleMs) <= 0) break;
      uint8_t buf[4096];
      ssize_t r = read(fd_, buf, sizeof buf);
      if (r <= 0) {
        eof_ = true;
        break;
      }
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }

  // Text up to and including `token`, or what came before the time-out.
  std::string ReadUntil(const std::string& token, int timeoutMs = 2000) {
    std::string s;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (s.find(token) == std::string::npos) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) break;
      char c;
      // One byte at a time, so that nothing after the token is taken from the stream.
      if (read(fd_, &c, 1) != 1) {
        eof_ = true;
        break;
      }
      s.push_back(c);
    }
    return s;
  }

  // Tells a closed or failed descriptor from mere silence: a time-out leaves it false.
  bool eof() const { return eof_; }

 protected:
  int fd_ = -1;
  bool eof_ = false;
};

inline int ConnectLoopback(int type, uint16_t port) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  if (type == SOCK_STREAM) {
    int one = 1;
    // Small requests go out at once instead of waiting to be joined with later data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

struct TcpClient : FdClient {
  explicit TcpClient(uint16_t port) : FdClient(ConnectLoopback(SOCK_STREAM, port)) {}
};

// A connected UDP socket: each Send is one datagram; ReadN gets one datagram at most per read.
struct UdpClient : FdClient {
  explicit UdpClient(uint16_t port) : FdClient(ConnectLoopback(SOCK_DGRAM, port)) {}
  // Returns one whole datagram, or an empty result on a time-out or error; eof() is not changed
  // here.
  Bytes Datagram(int timeoutMs = 2000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    uint8_t buf[8192];
    ssize_t r = recv(fd_, buf, sizeof buf, 0);
    return r > 0 ? Bytes(buf, buf + r) : Bytes{};
  }
};

inline int OpenRawPty(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  // Raw mode turns off echo, line buffering and CR/LF translation, which would alter binary
  // frames.
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  tcflush(fd, TCIOFLUSH);
  return fd;
}

struct PtyClient : FdClient {
  explicit PtyClient(const std::string& path) : FdClient(OpenRawPty(path)) {}
};

}  // namespace simtest
