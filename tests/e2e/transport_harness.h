#pragma once
// The transport library loaded as the program loads it, a recording callback and small
// peers (TCP, UDP, pty) that answer Modbus requests for the transport tests.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/crc16.h"
#include "link/transport_api.h"

namespace transport_test {

using Bytes = std::vector<uint8_t>;

inline Bytes WithCrc(Bytes frame) {
  const uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

inline Bytes ReadRequest(uint8_t address, uint8_t function, uint16_t first, uint16_t count) {
  return WithCrc({address, function, uint8_t(first >> 8), uint8_t(first), uint8_t(count >> 8), uint8_t(count)});
}

inline Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Register n of the peers holds n * 3 + 1.
inline Bytes RegisterData(uint16_t first, uint16_t count) {
  Bytes out;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t v = static_cast<uint16_t>((first + i) * 3 + 1);
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  }
  return out;
}

// Answer of a plain slave to an RTU request (without CRC check), with CRC.
inline Bytes SlaveAnswer(const Bytes& req) {
  if (req.size() < 6) return {};
  const uint8_t a = req[0], f = req[1];
  const uint16_t first = uint16_t(req[2] << 8 | req[3]);
  const uint16_t count = uint16_t(req[4] << 8 | req[5]);
  Bytes out = {a, f};
  const Bytes data = RegisterData(first, count);
  switch (f) {
    case 0x03:
      out.push_back(uint8_t(data.size()));
      out.insert(out.end(), data.begin(), data.end());
      break;
    case 0x41:
    case 0x43:
    case 0x44: {
      const Bytes d = f == 0x41 ? data : RegisterData(first, count);
      out.push_back(uint8_t(d.size() >> 8));
      out.push_back(uint8_t(d.size()));
      out.insert(out.end(), d.begin(), d.end());
      break;
    }
    case 0x10:
    case 0x42:
      out.insert(out.end(), req.begin() + 2, req.begin() + 6);
      break;
    default:
      out = {a, uint8_t(f | 0x80), 0x01};
  }
  return WithCrc(out);
}

// Length of an RTU request from its first bytes; 0 = not yet known.
inline size_t RtuRequestLength(const Bytes& b) {
  if (b.size() < 2) return 0;
  switch (b[1]) {
    case 0x10: return b.size() < 7 ? 0 : 9 + b[6];
    case 0x42: return b.size() < 8 ? 0 : 10 + size_t(b[6] << 8 | b[7]);
    case 0x43:
    case 0x44: return b.size() < 12 ? 0 : 14 + size_t(b[10] << 8 | b[11]);
    default: return 8;
  }
}

// Hex text of an ASCII frame body, for building answers.
inline std::string AsciiFrameOf(const Bytes& bytesWithoutLrc, int lrcDelta = 0) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s = ":";
  uint8_t sum = 0;
  for (uint8_t b : bytesWithoutLrc) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
    sum = uint8_t(sum + b);
  }
  const uint8_t lrc = uint8_t(-sum + lrcDelta);
  s += kHex[lrc >> 4];
  s += kHex[lrc & 15];
  return s + "\r\n";
}

struct LinkEvent {
  std::string text;
  int code;
  int connected;
};

class RecordingCallback : public ITransportCallback {
 public:
  int OnSend(const uint8_t* data, uint32_t length) override {
    std::lock_guard<std::mutex> l(mutex_);
    sent_.emplace_back(data, data + length);
    return 0;
  }
  int OnReceive(const uint8_t* data, uint32_t length) override {
    std::lock_guard<std::mutex> l(mutex_);
    received_.emplace_back(data, data + length);
    return 0;
  }
  int OnLinkState(const char* text, int code, int connected) override {
    std::lock_guard<std::mutex> l(mutex_);
    states_.push_back({text ? text : "", code, connected});
    return 0;
  }
  std::vector<Bytes> sent() {
    std::lock_guard<std::mutex> l(mutex_);
    return sent_;
  }
  std::vector<Bytes> received() {
    std::lock_guard<std::mutex> l(mutex_);
    return received_;
  }
  std::vector<LinkEvent> states() {
    std::lock_guard<std::mutex> l(mutex_);
    return states_;
  }
  std::vector<int> codes() {
    std::vector<int> out;
    for (const auto& s : states()) out.push_back(s.code);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(mutex_);
    sent_.clear();
    received_.clear();
    states_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Bytes> sent_, received_;
  std::vector<LinkEvent> states_;
};

// The library as the program loads it: dlopen, "CreateTransport2", Release at the end.
class LoadedTransport {
 public:
  LoadedTransport() {
    handle_ = dlopen(RM740_TRANSPORT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    auto factory = reinterpret_cast<CreateTransportFunc>(dlsym(handle_, kCreateTransportName));
    if (factory) transport_ = factory();
  }
  ~LoadedTransport() {
    if (transport_) transport_->Release();
    if (handle_) dlclose(handle_);
  }
  LoadedTransport(const LoadedTransport&) = delete;
  LoadedTransport& operator=(const LoadedTransport&) = delete;
  ITransport* get() const { return transport_; }
  ITransport* operator->() const { return transport_; }
  explicit operator bool() const { return transport_ != nullptr; }

 private:
  void* handle_ = nullptr;
  ITransport* transport_ = nullptr;
};

struct QueryOutcome {
  int rc = 99;
  Bytes answer;
  std::string error;
  bool guardIntact = true;  // no byte written past the capacity
};

inline QueryOutcome RunQuery(ITransport* t, ITransportCallback* cb, const Bytes& request, uint32_t protocol,
                             uint8_t netAddress, uint32_t timeoutMs, uint32_t capacity = kTransportAnswerCapacity,
                             uint32_t serialFormat = MakeSerialFormat(8, 0, 2)) {
  Bytes buffer(capacity + 64, 0xA5);
  uint32_t length = 12345;
  TransportQueryParams q;
  q.request = request.data();
  q.requestLength = static_cast<uint32_t>(request.size());
  q.answer = buffer.data();
  q.answerCapacity = capacity;
  q.answerLength = &length;
  q.answerTimeoutMs = timeoutMs;
  q.protocolType = protocol;
  q.netAddress = netAddress;
  q.callback = cb;
  QueryOutcome out;
  out.rc = t->Query(q, serialFormat, 0, protocol);
  if (out.rc == 0) out.answer.assign(buffer.begin(), buffer.begin() + std::min<uint32_t>(length, capacity));
  else out.error = t->GetLastErrorText();
  for (size_t i = capacity; i < buffer.size(); ++i) out.guardIntact = out.guardIntact && buffer[i] == 0xA5;
  if (out.rc != 0 && length != 0) out.guardIntact = false;  // a failure leaves no length
  return out;
}

// Request as the program hands it over: RTU whole, ASCII without address and CRC.
inline Bytes AsHandedOver(const Bytes& rtu, uint32_t protocol) {
  if (protocol == kProtocolRtu) return rtu;
  return Bytes(rtu.begin() + 1, rtu.end() - 2);
}

// What a peer does with one request.
struct PeerReply {
  std::vector<Bytes> pieces;  // written one after the other
  int delayMs = 0;            // before the first piece
  int gapMs = 0;              // between pieces
  bool close = false;         // close the connection afterwards
};
using PeerHandler = std::function<PeerReply(const Bytes& request)>;

inline PeerReply Whole(const Bytes& b) { return PeerReply{{b}}; }

// Pieces of about n bytes.
inline PeerReply InPieces(const Bytes& b, size_t n, int gapMs) {
  PeerReply r;
  for (size_t i = 0; i < b.size(); i += n) r.pieces.emplace_back(b.begin() + i, b.begin() + std::min(b.size(), i + n));
  r.gapMs = gapMs;
  return r;
}

// The default handler: a slave that answers RTU or ASCII.
inline PeerHandler PlainSlave(bool ascii) {
  return [ascii](const Bytes& req) -> PeerReply {
    if (!ascii) return Whole(SlaveAnswer(req));
    // Decode ":AAFF...LL\r\n" into bytes, answer in kind.
    Bytes bytes;
    for (size_t i = 1; i + 1 < req.size() && req[i] != '\r'; i += 2)
      bytes.push_back(uint8_t(std::stoi(std::string(req.begin() + i, req.begin() + i + 2), nullptr, 16)));
    if (bytes.size() < 2) return {};
    bytes.pop_back();  // LRC
    Bytes rtu = WithCrc(bytes);
    Bytes ans = SlaveAnswer(rtu);
    ans.resize(ans.size() - 2);
    return Whole(FromText(AsciiFrameOf(ans)));
  };
}

// Reads requests from a stream descriptor and plays the handler's replies.
class StreamServer {
 public:
  StreamServer(bool ascii, PeerHandler handler) : ascii_(ascii), handler_(std::move(handler)) {
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
  }
  virtual ~StreamServer() {
    StopThread();
    if (stop_[0] >= 0) close(stop_[0]);
    if (stop_[1] >= 0) close(stop_[1]);
  }
  std::vector<Bytes> requests() {
    std::lock_guard<std::mutex> l(mutex_);
    return requests_;
  }
  void SetHandler(PeerHandler h) {
    std::lock_guard<std::mutex> l(mutex_);
    handler_ = std::move(h);
  }

 protected:
  void StopThread() {
    if (thread_.joinable()) {
      char c = 1;
      [[maybe_unused]] ssize_t r = write(stop_[1], &c, 1);
      thread_.join();
    }
  }
  // Waits for readability; false on stop.
  bool WaitReadable(int fd, int timeoutMs = -1) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(p, 2, timeoutMs) <= 0) return false;
    return !(p[1].revents & POLLIN);
  }
  bool Sleep(int ms) {
    pollfd p = {stop_[0], POLLIN, 0};
    return poll(&p, 1, ms) == 0;
  }
  // Serves one descriptor until it closes, the handler asks to close, or stop.
  // Returns false on stop.
  bool Serve(int fd) {
    Bytes buf;
    for (;;) {
      if (!WaitReadable(fd)) return false;
      uint8_t chunk[4096];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) return true;
      buf.insert(buf.end(), chunk, chunk + n);
      for (;;) {
        Bytes request;
        if (ascii_) {
          auto lf = std::find(buf.begin(), buf.end(), '\n');
          if (lf == buf.end()) break;
          request.assign(buf.begin(), lf + 1);
          buf.erase(buf.begin(), lf + 1);
        } else {
          const size_t len = RtuRequestLength(buf);
          if (len == 0 || buf.size() < len) break;
          request.assign(buf.begin(), buf.begin() + len);
          buf.erase(buf.begin(), buf.begin() + len);
        }
        PeerHandler h;
        {
          std::lock_guard<std::mutex> l(mutex_);
          requests_.push_back(request);
          h = handler_;
        }
        const PeerReply reply = h(request);
        if (reply.delayMs && !Sleep(reply.delayMs)) return false;
        for (size_t i = 0; i < reply.pieces.size(); ++i) {
          if (i && reply.gapMs && !Sleep(reply.gapMs)) return false;
          if (!reply.pieces[i].empty() && write(fd, reply.pieces[i].data(), reply.pieces[i].size()) < 0) return true;
        }
        if (reply.close) return true;
      }
    }
  }

  bool ascii_;
  std::thread thread_;
  int stop_[2] = {-1, -1};
  std::mutex mutex_;
  PeerHandler handler_;
  std::vector<Bytes> requests_;
};

}  // namespace transport_test

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace transport_test {

// Binds a socket of the type on 127.0.0.1 at a free port.
inline int BindLoopback(int type, int* port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// A TCP device on 127.0.0.1: accepts connections one after the other.
class TcpPeer : public StreamServer {
 public:
  TcpPeer(bool ascii, PeerHandler h) : StreamServer(ascii, std::move(h)) {
    listen_ = BindLoopback(SOCK_STREAM, &port_);
    if (listen_ >= 0) listen(listen_, 4);
    thread_ = std::thread([this] {
      for (;;) {
        if (!WaitReadable(listen_)) return;
        const int c = accept(listen_, nullptr, nullptr);
        if (c < 0) continue;
        const int one = 1;  // pieces go out as they are written
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        accepted_++;
        const bool go = Serve(c);
        close(c);
        if (!go) return;
      }
    });
  }
  ~TcpPeer() override {
    StopThread();
    if (listen_ >= 0) close(listen_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int listen_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
};

// A UDP device on 127.0.0.1: every datagram is a request; every piece a datagram.
class UdpPeer : public StreamServer {
 public:
  UdpPeer(PeerHandler h) : StreamServer(false, std::move(h)) {
    fd_ = BindLoopback(SOCK_DGRAM, &port_);
    thread_ = std::thread([this] {
      for (;;) {
        if (!WaitReadable(fd_)) return;
        uint8_t buf[4096];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        Bytes request(buf, buf + n);
        clientPort_ = ntohs(from.sin_port);
        PeerHandler h;
        {
          std::lock_guard<std::mutex> l(mutex_);
          requests_.push_back(request);
          h = handler_;
        }
        const PeerReply reply = h(request);
        if (reply.delayMs && !Sleep(reply.delayMs)) return;
        for (size_t i = 0; i < reply.pieces.size(); ++i) {
          if (i && reply.gapMs && !Sleep(reply.gapMs)) return;
          sendto(fd_, reply.pieces[i].data(), reply.pieces[i].size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
      }
    });
  }
  ~UdpPeer() override {
    StopThread();
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  int clientPort() const { return clientPort_; }
  // Sends a datagram to the transport from another socket (a stranger).
  static void SendFromStranger(int toPort, const Bytes& b) {
    int p = 0;
    const int fd = BindLoopback(SOCK_DGRAM, &p);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(toPort));
    sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> clientPort_{0};
};

inline TransportConnectParams IpParams(int kind, int port, ITransportCallback* cb, const char* address = "127.0.0.1") {
  TransportConnectParams p;
  p.portKind = kind;
  p.port = port;
  p.baudRate = 115200;
  p.address = address;
  p.phone = "";
  p.deviceText = "";
  p.ipPort = static_cast<uint16_t>(port);
  p.modemConnectTimeout = 25;
  p.callback = cb;
  return p;
}

using Clock = std::chrono::steady_clock;
inline int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace transport_test

#include <pty.h>
#include <termios.h>

namespace transport_test {

// A pty pair: the transport opens the slave by its path (through RM740_COM<n>), the
// test plays the device on the master. The test keeps a slave descriptor of its own so
// that it can read the line settings.
class PtyPair {
 public:
  PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = name;
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& path() const { return path_; }
  // Names the pty as port n for the transport.
  void BindAsPort(int n) const { setenv(("RM740_COM" + std::to_string(n)).c_str(), path_.c_str(), 1); }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

// A device on the master side of a pty.
class PtyPeer : public StreamServer {
 public:
  PtyPeer(bool ascii, PeerHandler h) : StreamServer(ascii, std::move(h)) {
    thread_ = std::thread([this] { Serve(pty_.master()); });
  }
  ~PtyPeer() override { StopThread(); }
  PtyPair& pty() { return pty_; }

 private:
  PtyPair pty_;
};

inline TransportConnectParams SerialParams(int kind, int commNum, int baud, uint8_t byteSize, uint8_t parityCode,
                                           uint8_t stopCode, ITransportCallback* cb) {
  TransportConnectParams p;
  p.portKind = kind;
  p.port = commNum;
  p.baudRate = baud;
  p.address = "";
  p.phone = "";
  p.deviceText = "";
  p.modemConnectTimeout = 25;
  p.byteSize = byteSize;
  p.parity = parityCode;
  p.stopBits = stopCode;
  p.callback = cb;
  return p;
}

}  // namespace transport_test
