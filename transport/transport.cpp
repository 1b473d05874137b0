// The transport library: Modbus requests over a serial line, a Hayes modem, UDP or TCP.
//
// Answers on a noisy line. An RTU answer is taken only with a good CRC and the length
// its function and byte count give; an ASCII answer with a good LRC and that length. A
// spoiled frame of the request's address (bad check, ends short, runs long) fails the
// try with the check-error text, so the caller tries again; a frame of another address,
// or of this address that does not fit the request (function, byte count, echoed first
// register and count), is dropped and the wait for the own answer goes on. Every frame
// that arrived reaches the exchange monitor: answers and spoiled frames as received,
// dropped ones as discarded.
//
// Late answers. The transport keeps the tries it sent whose answers have not come back
// (an answer taken by a retry may be the first try's, and then the retry's own is still
// on its way). While any is out, a request other than a retry of the same frame first
// drops what arrives until each of them has had a frame back and that frame has ended
// (however long the device pauses inside it, up to the stall allowance an answer gets), or
// until the line has been
// quiet for the answer time-out (longer when answers were seen to come late: half the
// time-out beyond the longest time an answer took since the oldest try still out, since a
// device that answers in turn sends the next late answer that long after the last); that
// quiet line settles the count. A retry of the same frame only drops what has come so
// far. The residual risk, shared by every Modbus master: an answer later than that quiet
// wait, of the same function and size as the next request's, is taken for that
// request's answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "io.h"
#include "link/transport_api.h"
#include "link/transport_framing.h"
#include "link/hayes_modem.h"
#include "serial_port.h"

namespace transport {

namespace {

const char kChecksumText[] = "Ошибка контрольной суммы недопустимое число раз";
const char kBrokenText[] = "Обмен прерван.";
const char kNotConnectedText[] = "Соединение не установлено!";

constexpr int kDefaultConnectTimeoutS = 25;
constexpr int kMaxConnectTimeoutS = 3600;
// Longest pause between two characters of one answer once it has begun (the end of an
// answer is found from its length or its CR LF).
constexpr int kStallMs = 1000;
constexpr int kModemCommandMs = 3000;

std::string BoundedText(const char* p) {
  if (!p) return {};
  return std::string(p, strnlen(p, kTransportTextBufferSize));
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The request as answers are judged against it: its PDU, function byte first (an RTU
// request carries the address before it and the CRC after it).
struct Pdu {
  const uint8_t* data;
  size_t size;
};
Pdu RequestPdu(const TransportQueryParams& p, bool ascii) {
  if (ascii) return {p.request, p.requestLength};
  return {p.request + 1, p.requestLength >= 3 ? p.requestLength - 3 : 0};
}

// A callback to run once the transport's lock is released.
using Event = std::function<void()>;

class Transport final : public ITransport {
 public:
  bool ok() const { return brk_.ok(); }

  void Release() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<Event> events;
      CloseLocked(false, &events);
    }
    delete this;
  }

  int CloseHardware() override {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      // An exchange runs on another thread: break it off, then close.
      brk_.Raise();
      lock.lock();
    }
    brk_.Clear();
    std::vector<Event> events;
    CloseLocked(true, &events);
    lock.unlock();
    RunEvents(events);
    return kTransportOk;
  }

  int Disconnect() override {
    brk_.Raise();
    return kTransportOk;
  }

  const char* GetLastErrorText() override {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return error_;
  }

  int Connect(TransportConnectParams p) override;
  int Query(TransportQueryParams p, uint32_t serialFormat, uint32_t reserved, uint32_t protocol) override;

 private:
  ~Transport() = default;

  void SetError(const std::string& text) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    const size_t n = std::min(text.size(), sizeof error_ - 1);
    // Never cut a UTF-8 sequence in two.
    size_t cut = n;
    while (cut > 0 && cut < text.size() && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    std::memcpy(error_, text.data(), cut);
    error_[cut] = '\0';
  }
  int Fail(const std::string& text) {
    SetError(text);
    return kTransportFailure;
  }
  int Silent(const std::string& text) {
    SetError(text);
    return kTransportSilentFailure;
  }

  static void RunEvents(std::vector<Event>& events) {
    for (auto& e : events) e();
    events.clear();
  }

  Event LinkStateEvent(const std::string& text, int code, int connected) {
    ITransportCallback* cb = callback_;
    if (!cb) return [] {};
    return [cb, text, code, connected] { cb->OnLinkState(text.c_str(), code, connected); };
  }

  // Runs f without the lock; false when the connection was closed or replaced meanwhile.
  template <class F>
  bool CallOut(std::unique_lock<std::mutex>& lock, F f) {
    const uint64_t generation = generation_;
    lock.unlock();
    f();
    lock.lock();
    return generation == generation_;
  }

  void CloseLocked(bool hangUp, std::vector<Event>* events);
  int ConnectIp(TimePoint deadline);
  int Dial(std::unique_lock<std::mutex>& lock, const std::string& init, const std::string& phone, int dialMode,
           std::vector<Event>* events);
  ModemReply ReadReply(TimePoint deadline);
  bool WriteText(const std::string& text, TimePoint deadline);
  void LineLost(const std::string& why, std::vector<Event>* events);
  // Reads and drops the bytes that wait on the line (kept in *stale, bounded; every byte
  // read goes to *late when given); false when a TCP peer has closed the connection.
  bool DrainInput(std::vector<uint8_t>* stale, size_t* readCount = nullptr, LateAnswerCounter* late = nullptr);
  // Drops whatever arrives until every try still out has had its answer back, or until
  // the line has been quiet long enough (see the top of this file; bounded); then nothing
  // is counted as out. False when broken off; *open false when a TCP peer closed the
  // connection meanwhile.
  bool Settle(int64_t timeoutMs, std::vector<uint8_t>* stale, bool* open);
  // Drops what waits on the line; answers to the tries out in it count as come back.
  bool DrainStale(std::vector<uint8_t>* stale);
  LateAnswerCounter LateCounter() const {
    return LateAnswerCounter(lastAscii_, lastAddress_, lastPdu_.data(), lastPdu_.size());
  }
  // One frame that may be the answer to a try still out has come back.
  void AnswerCameBack();
  void ForgetTriesOut() {
    triesOut_.clear();
    slowestMs_ = 0;
  }
  Event DiscardedEvent(const std::vector<uint8_t>& bytes, ITransportCallback* cb);
  // Frames of another net address, and of this one that do not fit the request, are
  // not this request's: they go to *dropped and the wait goes on. Bytes read after the
  // answer go to *tail. *cameBack counts the frames that answered the request (taken or
  // spoiled).
  int ReceiveAnswer(const TransportQueryParams& p, bool ascii, TimePoint firstDeadline, std::vector<uint8_t>* raw,
                    std::vector<uint8_t>* answer, std::vector<std::vector<uint8_t>>* dropped,
                    std::vector<uint8_t>* tail, int* cameBack, std::vector<Event>* events);
  int CharTimeout() const {
    const bool serial = kind_ == kPortSerial || kind_ == kPortModem;
    return CharTimeoutMs(hardwareTimeoutMs_, serial ? format_.baudRate : 0, format_.dataBits, format_.parity != 0,
                         format_.stopBitsHalves);
  }
  int64_t WireTime(size_t bytes) const {
    const bool serial = kind_ == kPortSerial || kind_ == kPortModem;
    return WireTimeMs(bytes, serial ? format_.baudRate : 0, format_.dataBits, format_.parity != 0,
                      format_.stopBitsHalves);
  }
  std::string PortName() const {
    if (kind_ == kPortUdp || kind_ == kPortTcp) return ipText_ + ":" + std::to_string(ipPort_);
    return "COM" + std::to_string(commNum_);
  }

  std::mutex mutex_;  // one operation at a time; Disconnect and GetLastErrorText excepted
  BreakSignal brk_;
  std::mutex errorMutex_;
  char error_[1024] = "";

  uint64_t generation_ = 0;  // changes with every connect and close
  int kind_ = -1;            // port kind of the connection, -1 = none
  int fd_ = -1;
  bool socket_ = false;
  bool lineUp_ = false;      // modem: CONNECT received and not hung up
  int commNum_ = 0;
  SerialFormat format_;
  int hardwareTimeoutMs_ = 0;
  int connectTimeoutMs_ = kDefaultConnectTimeoutS * 1000;
  std::string ipText_;
  int ipPort_ = 0;
  sockaddr_in peer_{};
  ITransportCallback* callback_ = nullptr;
  // Tries sent whose answers have not come back, by the time each went out, oldest
  // first; all of them tries of lastFrame_. The next request (a frame other than the one
  // last sent) goes out only after they have settled.
  std::deque<TimePoint> triesOut_;
  int64_t slowestMs_ = 0;           // longest time an answer took since the oldest try out
  std::vector<uint8_t> lastFrame_;  // the frame of the last try
  std::vector<uint8_t> lastPdu_;    // its request, function byte first
  uint8_t lastAddress_ = 0;
  bool lastAscii_ = false;
  TimePoint lastActivity_{};        // end of the last try or the last byte read
  std::vector<uint8_t> chunk_ = std::vector<uint8_t>(65536);
};

void Transport::CloseLocked(bool hangUp, std::vector<Event>* events) {
  ++generation_;
  if (fd_ >= 0 && kind_ == kPortModem && lineUp_ && hangUp) {
    // Escape to command mode with a guard time on either side, then hang up. The line
    // drops with DTR on close as well.
    SleepUntil(After(1100), brk_);
    if (WriteText("+++", After(1000))) {
      ReadReply(After(1500));
      if (WriteText("ATH\r", After(1000))) ReadReply(After(2000));
    }
    events->push_back(LinkStateEvent("Модемное соединение разорвано", kLinkStateStatusKeep, 0));
  }
  if (fd_ >= 0) {
    if (!socket_) ioctl(fd_, TIOCNXCL);  // the port is free for others again
    close(fd_);
  }
  fd_ = -1;
  socket_ = false;
  lineUp_ = false;
  // A new socket or a new call never carries a late answer of the old one; a serial
  // line opened again may.
  if (kind_ != kPortSerial) ForgetTriesOut();
  lastFrame_.clear();
  kind_ = -1;
}

bool Transport::WriteText(const std::string& text, TimePoint deadline) {
  int error = 0;
  return WriteAll(fd_, false, reinterpret_cast<const uint8_t*>(text.data()), text.size(), deadline, brk_, &error) ==
         WaitResult::kReady;
}

ModemReply Transport::ReadReply(TimePoint deadline) {
  ModemReplyReader reader;
  for (;;) {
    const WaitResult w = WaitFor(fd_, POLLIN, deadline, brk_);
    if (w == WaitResult::kBroken) return {ModemResult::kBroken, ""};
    if (w == WaitResult::kTimeout) return {ModemResult::kTimeout, ""};
    if (w == WaitResult::kError) return {ModemResult::kLost, ErrnoText(errno)};
    const ssize_t n = read(fd_, chunk_.data(), 512);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return {ModemResult::kLost, n == 0 ? "нет данных" : ErrnoText(errno)};
    ModemReply reply;
    if (reader.Feed(chunk_.data(), static_cast<size_t>(n), &reply)) return reply;
  }
}

int Transport::ConnectIp(TimePoint deadline) {
  in_addr addr{};
  if (inet_pton(AF_INET, ipText_.c_str(), &addr) != 1) return Fail("Недопустимый IP-адрес \"" + ipText_ + "\"!");
  if (ipPort_ < 1 || ipPort_ > 65535) return Fail("Недопустимый номер IP-порта " + std::to_string(ipPort_) + "!");
  peer_ = {};
  peer_.sin_family = AF_INET;
  peer_.sin_port = htons(static_cast<uint16_t>(ipPort_));
  peer_.sin_addr = addr;
  const bool tcp = kind_ == kPortTcp;
  const int fd = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail("Не удалось создать сокет: " + ErrnoText(errno));
  const std::string where = (tcp ? "TCP " : "UDP ") + ipText_ + ":" + std::to_string(ipPort_);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) != 0) {
    if (errno != EINPROGRESS) {
      const int e = errno;
      close(fd);
      return Fail("Не удалось подключиться к " + where + ": " + ErrnoText(e));
    }
    const WaitResult w = WaitFor(fd, POLLOUT, deadline, brk_);
    if (w != WaitResult::kReady) {
      close(fd);
      if (w == WaitResult::kBroken) return Fail("Подключение к " + where + " прервано.");
      if (w == WaitResult::kTimeout) return Fail("Истек тайм-аут подключения к " + where + "!");
      return Fail("Не удалось подключиться к " + where + ": " + ErrnoText(errno));
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      close(fd);
      return Fail("Не удалось подключиться к " + where + ": " + ErrnoText(err));
    }
  }
  if (tcp) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  fd_ = fd;
  socket_ = true;
  return kTransportOk;
}

int Transport::Connect(TransportConnectParams p) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<Event> events;
  if (brk_.TakeFresh()) return Fail("Установка соединения прервана.");
  CloseLocked(true, &events);
  callback_ = p.callback;
  hardwareTimeoutMs_ = std::max(0, p.hardwareTimeout);
  const int timeoutS = p.modemConnectTimeout > 0 ? std::min(p.modemConnectTimeout, kMaxConnectTimeoutS)
                                                 : kDefaultConnectTimeoutS;
  connectTimeoutMs_ = timeoutS * 1000;
  format_ = SerialFormat{};
  format_.baudRate = p.baudRate;
  format_.dataBits = (p.byteSize >= 5 && p.byteSize <= 8) ? p.byteSize : 8;
  format_.parity = p.parity <= 4 ? p.parity : 0;
  format_.stopBitsHalves = TransportStopBitsHalves(p.stopBits);
  int result = kTransportOk;
  switch (p.portKind) {
    case kPortSerial:
    case kPortModem: {
      commNum_ = p.port;
      format_.modem = p.portKind == kPortModem;
      std::string error;
      const int fd = OpenSerialPort(commNum_, format_, &error);
      if (fd < 0) {
        result = Fail(error);
        break;
      }
      fd_ = fd;
      kind_ = p.portKind;
      if (p.portKind == kPortModem) {
        result = Dial(lock, Trim(BoundedText(p.address)), Trim(BoundedText(p.phone)), p.dialMode, &events);
        if (result != kTransportOk) CloseLocked(false, &events);
      }
      break;
    }
    case kPortUdp:
    case kPortTcp:
      kind_ = p.portKind;
      ipText_ = Trim(BoundedText(p.address));
      ipPort_ = p.port > 0 ? p.port : p.ipPort;
      result = ConnectIp(After(connectTimeoutMs_));
      if (result != kTransportOk) kind_ = -1;
      break;
    default:
      result = Fail("Неподдерживаемый тип порта " + std::to_string(p.portKind) + "!");
      break;
  }
  lock.unlock();
  RunEvents(events);
  return result;
}

int Transport::Dial(std::unique_lock<std::mutex>& lock, const std::string& init, const std::string& phone,
                    int dialMode, std::vector<Event>* events) {
  if (!IsValidModemCommand(init)) return Fail("Недопустимые символы в строке инициализации модема!");
  if (phone.empty()) return Fail("Не задан номер телефона для модемного соединения!");
  if (!IsValidDialString(phone)) return Fail("Недопустимые символы в номере телефона \"" + phone + "\"!");

  auto status = [&](const std::string& text) {
    ITransportCallback* cb = callback_;
    if (!cb) return true;
    return CallOut(lock, [&] { cb->OnLinkState(text.c_str(), kLinkStateStatus, 0); });
  };
  auto failure = [&](const std::string& text, int code) {
    events->push_back(LinkStateEvent(text, code, 0));
    return Fail("Не удалось установить модемное соединение: " + text);
  };

  if (!status("Инициализация модема...")) return Fail("Установка соединения прервана.");
  FlushSerialInput(fd_);
  const std::string command = init.empty() ? "AT" : init;
  if (!WriteText(command + "\r", After(kModemCommandMs))) return failure("модем не принимает команды", kLinkStateModemError);
  ModemReply reply = ReadReply(After(kModemCommandMs));
  switch (reply.result) {
    case ModemResult::kOk: break;
    case ModemResult::kBroken: return Fail("Установка модемного соединения прервана.");
    case ModemResult::kTimeout: return failure("модем не отвечает на строку инициализации", kLinkStateModemError);
    case ModemResult::kLost: return failure("потеряна связь с портом COM" + std::to_string(commNum_), kLinkStateLineLost);
    default: return failure("модем отклонил строку инициализации (" + reply.line + ")", kLinkStateModemError);
  }

  if (!status("Набор номера " + phone + "...")) return Fail("Установка соединения прервана.");
  const std::string dial = std::string(dialMode == 1 ? "ATDT" : "ATDP") + phone + "\r";
  if (!WriteText(dial, After(kModemCommandMs))) return failure("модем не принимает команды", kLinkStateModemError);
  reply = ReadReply(After(connectTimeoutMs_));
  switch (reply.result) {
    case ModemResult::kConnect:
      lineUp_ = true;
      events->push_back(LinkStateEvent("Модемное соединение установлено (" + reply.line + ")", kLinkStateStatusKeep, 1));
      return kTransportOk;
    case ModemResult::kBroken:
      WriteText("\r", After(500));  // any character stops the dialling
      return Fail("Установка модемного соединения прервана.");
    case ModemResult::kTimeout: {
      WriteText("\r", After(500));
      const std::string text =
          "Истек тайм-аут установки модемного соединения (" + std::to_string(connectTimeoutMs_ / 1000) + " с)";
      events->push_back(LinkStateEvent(text, kLinkStateInfo, 0));
      return Fail(text + "!");
    }
    case ModemResult::kNoCarrier: return failure("нет несущей (NO CARRIER)", kLinkStateNoCarrier);
    case ModemResult::kNoDialTone: return failure("нет гудка в линии (NO DIALTONE)", kLinkStateNoCarrier);
    case ModemResult::kBusy: return failure("номер занят (BUSY)", kLinkStateBusy);
    case ModemResult::kNoAnswer: return failure("абонент не отвечает (NO ANSWER)", kLinkStateNoAnswer);
    case ModemResult::kLost: return failure("потеряна связь с портом COM" + std::to_string(commNum_), kLinkStateLineLost);
    case ModemResult::kError: return failure("ошибка набора номера (ERROR)", kLinkStateModemError);
    case ModemResult::kOk: return failure("неожиданный ответ модема на набор номера (OK)", kLinkStateModemError);
  }
  return Fail("Не удалось установить модемное соединение.");
}

void Transport::LineLost(const std::string& why, std::vector<Event>* events) {
  const std::string text = "Потеряна связь с портом " + PortName() + ": " + why;
  SetError(text);
  if (kind_ == kPortTcp || kind_ == kPortUdp) {
    // A network connection is opened again at the next query.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return;
  }
  events->push_back(LinkStateEvent(text, kLinkStateLineLost, 0));
  if (fd_ >= 0) {
    ioctl(fd_, TIOCNXCL);
    close(fd_);
  }
  fd_ = -1;
  lineUp_ = false;
}

bool Transport::DrainInput(std::vector<uint8_t>* stale, size_t* readCount, LateAnswerCounter* late) {
  constexpr size_t kKeep = 4096;  // shown in the monitor at most
  if (readCount) *readCount = 0;
  for (int i = 0; i < 64; ++i) {
    const ssize_t n = socket_ ? recv(fd_, chunk_.data(), chunk_.size(), MSG_DONTWAIT)
                              : read(fd_, chunk_.data(), chunk_.size());
    if (n > 0) {
      if (readCount) *readCount += static_cast<size_t>(n);
      if (late) late->Feed(chunk_.data(), static_cast<size_t>(n));
      const size_t keep = std::min(static_cast<size_t>(n), kKeep - std::min(kKeep, stale->size()));
      stale->insert(stale->end(), chunk_.begin(), chunk_.begin() + static_cast<ptrdiff_t>(keep));
      continue;
    }
    if (n == 0 && kind_ == kPortTcp) return false;  // closed by the peer
    if (n == 0 && kind_ == kPortUdp) continue;      // an empty datagram
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && kind_ == kPortTcp && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    break;
  }
  return true;
}

void Transport::AnswerCameBack() {
  if (triesOut_.empty()) return;
  const int64_t took =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - triesOut_.front()).count();
  slowestMs_ = std::max(slowestMs_, took);
  triesOut_.pop_front();
  if (triesOut_.empty()) slowestMs_ = 0;
}

bool Transport::DrainStale(std::vector<uint8_t>* stale) {
  LateAnswerCounter late = LateCounter();
  const bool open = DrainInput(stale, nullptr, &late);
  for (size_t i = 0; i < late.count(); ++i) AnswerCameBack();
  return open;
}

bool Transport::Settle(int64_t timeoutMs, std::vector<uint8_t>* stale, bool* open) {
  *open = true;
  LateAnswerCounter late = LateCounter();
  size_t counted = 0;
  TimePoint quietFrom = lastActivity_;
  const int64_t quietMs = std::max(timeoutMs, slowestMs_ + timeoutMs / 2);
  // A line that never falls silent is not waited for without end.
  const TimePoint giveUp = After(4 * quietMs + 1000);
  // Once every answer is in, only the end of the last one is waited for.
  const int64_t gapMs = CharTimeout();
  bool woken = false;
  bool broken = false;
  for (;;) {
    size_t got = 0;
    if (!DrainInput(stale, &got, &late)) {
      *open = false;
      break;
    }
    for (; counted < late.count(); ++counted) AnswerCameBack();
    if (got) quietFrom = Clock::now();
    // Woken without a byte to read: a hang-up or an error, which the send reports.
    else if (woken) break;
    // A frame under way is read to its end, with the allowance an answer gets for a stall.
    const size_t left = late.Left();
    const int64_t wait = !triesOut_.empty() ? quietMs : left ? kStallMs + WireTime(left) : gapMs;
    const TimePoint until = std::min(quietFrom + std::chrono::milliseconds(wait), giveUp);
    if (Clock::now() >= until) break;
    const WaitResult w = WaitFor(fd_, POLLIN, until, brk_);
    if (w == WaitResult::kBroken) {
      broken = true;
      break;
    }
    if (w != WaitResult::kReady) break;  // quiet; an error is reported by the send
    woken = true;
  }
  if (broken) return false;
  // The quiet line settles the count.
  ForgetTriesOut();
  return true;
}

Event Transport::DiscardedEvent(const std::vector<uint8_t>& bytes, ITransportCallback* cb) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) hex += ' ';
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 0xF];
  }
  if (!cb) return [] {};
  const int connected = lineUp_ ? 1 : 0;
  return [cb, hex, connected] { cb->OnLinkState(hex.c_str(), kLinkStateDiscarded, connected); };
}

int Transport::Query(TransportQueryParams p, uint32_t serialFormat, uint32_t reserved, uint32_t protocol) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<Event> events;
  if (p.answerLength) *p.answerLength = 0;
  if (brk_.TakeFresh()) return Silent(kBrokenText);
  if (!p.request || p.requestLength == 0 || p.requestLength > 65535) return Fail("Недопустимый запрос для передачи!");
  if (!p.answer || p.answerCapacity == 0 || !p.answerLength) return Fail("Недопустимый буфер для ответа!");
  if (protocol != kProtocolAscii && protocol != kProtocolRtu) protocol = p.protocolType;
  const bool ascii = protocol == kProtocolAscii;
  if (kind_ < 0) return Fail(kNotConnectedText);
  const bool serial = kind_ == kPortSerial || kind_ == kPortModem;

  // Line format of this query (serial lines).
  if (serial && fd_ >= 0 && serialFormat != 0) {
    SerialFormat f = format_;
    const uint8_t bits = SerialFormatByteSize(serialFormat);
    f.dataBits = (bits >= 5 && bits <= 8) ? bits : 8;
    f.parity = TransportParityCode(SerialFormatParity(serialFormat));
    f.stopBitsHalves = TransportStopBitsHalves(SerialFormatStopBits(serialFormat));
    if (f.dataBits != format_.dataBits || f.parity != format_.parity || f.stopBitsHalves != format_.stopBitsHalves) {
      std::string error;
      if (!ConfigureSerialPort(fd_, f, &error)) return Fail("Порт " + PortName() + ": " + error);
      format_ = f;
    }
  }

  const uint32_t timeoutMs = std::max<uint32_t>(p.answerTimeoutMs, 1);
  std::vector<uint8_t> frame;
  if (ascii) {
    const std::string text = BuildAsciiFrame(p.netAddress, p.request, p.requestLength);
    frame.assign(text.begin(), text.end());
  } else {
    frame.assign(p.request, p.request + p.requestLength);
  }

  ITransportCallback* const cb = p.callback ? p.callback : callback_;
  // Stale bytes (a late answer to an earlier try) must not pass for this answer. While
  // tries are out, a new request waits until their answers are in or the line has
  // fallen quiet; a retry of the same frame only drops what has come so far.
  if (fd_ >= 0) {
    std::vector<uint8_t> stale;
    bool open = true;
    if (!triesOut_.empty() && frame != lastFrame_) {
      if (!Settle(timeoutMs, &stale, &open)) {
        if (!stale.empty()) events.push_back(DiscardedEvent(stale, cb));
        lock.unlock();
        RunEvents(events);
        return Silent(kBrokenText);
      }
    } else {
      open = DrainStale(&stale);
    }
    if (!stale.empty()) events.push_back(DiscardedEvent(stale, cb));
    if (kind_ == kPortModem && lineUp_ && ContainsNoCarrier(stale.data(), stale.size())) {
      // A carrier lost while the line was idle is reported before anything is sent.
      lineUp_ = false;
      const std::string text = "Модемное соединение потеряно (NO CARRIER)";
      SetError(text);
      events.push_back(LinkStateEvent(text, kLinkStateNoCarrier, 0));
      lock.unlock();
      RunEvents(events);
      return kTransportSilentFailure;
    }
    if (!open) {
      close(fd_);
      fd_ = -1;
    }
  }
  auto finish = [&](int result) {
    lock.unlock();
    RunEvents(events);
    return result;
  };
  if (fd_ < 0) {
    if (kind_ == kPortTcp) {
      // The peer closed the connection: open it again for this try. The old connection's
      // answers are gone with it.
      ForgetTriesOut();
      const int r = ConnectIp(After(std::min<int64_t>(connectTimeoutMs_, timeoutMs)));
      if (r != kTransportOk) return finish(kTransportSilentFailure);  // the text stays for the log
    } else if (kind_ == kPortModem) {
      return finish(Silent("Нет модемного соединения."));
    } else {
      return finish(Silent("Порт " + PortName() + " закрыт."));
    }
  }
  if (kind_ == kPortModem && !lineUp_) return finish(Silent("Нет модемного соединения."));

  // Dropped bytes show in the monitor before this request.
  if (!events.empty()) {
    std::vector<Event> early;
    early.swap(events);
    if (!CallOut(lock, [&] { RunEvents(early); })) return Silent(kBrokenText);
  }
  if (cb) {
    if (!CallOut(lock, [&] { cb->OnSend(frame.data(), static_cast<uint32_t>(frame.size())); }))
      return Silent(kBrokenText);
  }
  if (frame != lastFrame_) {
    lastFrame_ = frame;
    const Pdu pdu = RequestPdu(p, ascii);
    lastPdu_.assign(pdu.data, pdu.data + pdu.size);
    lastAddress_ = p.netAddress;
    lastAscii_ = ascii;
  }
  int writeError = 0;
  const int64_t wire = WireTime(frame.size());
  const WaitResult w = WriteAll(fd_, socket_, frame.data(), frame.size(), After(timeoutMs + wire + 1000), brk_, &writeError);
  if (w == WaitResult::kBroken) return Silent(kBrokenText);
  if (w == WaitResult::kTimeout) return Fail("Не удалось передать запрос в порт " + PortName() + ": истек тайм-аут передачи!");
  if (w == WaitResult::kError) {
    LineLost(ErrnoText(writeError), &events);
    lock.unlock();
    RunEvents(events);
    return kTransportSilentFailure;
  }

  triesOut_.push_back(Clock::now());

  // The answer time-out runs from the end of the request on the line.
  std::vector<uint8_t> raw, answer;
  std::vector<std::vector<uint8_t>> other;
  std::vector<uint8_t> tail;
  int cameBack = 0;
  const int result =
      ReceiveAnswer(p, ascii, After(timeoutMs + wire), &raw, &answer, &other, &tail, &cameBack, &events);
  if (result == kTransportOk) {
    std::memcpy(p.answer, answer.data(), answer.size());
    *p.answerLength = static_cast<uint32_t>(answer.size());
  }
  for (int i = 0; i < cameBack; ++i) AnswerCameBack();
  if (!tail.empty()) {
    LateAnswerCounter late = LateCounter();
    late.Feed(tail.data(), tail.size());
    for (size_t i = 0; i < late.count(); ++i) AnswerCameBack();
  }
  lastActivity_ = Clock::now();
  std::vector<Event> dropped;
  for (const auto& f : other) dropped.push_back(DiscardedEvent(f, cb));
  const Event afterAnswer = tail.empty() ? Event([] {}) : DiscardedEvent(tail, cb);
  lock.unlock();
  RunEvents(dropped);
  if (cb && !raw.empty()) cb->OnReceive(raw.data(), static_cast<uint32_t>(raw.size()));
  afterAnswer();
  RunEvents(events);
  return result;
}

// One answer into raw (the bytes as received, for the monitor) and answer (what the
// caller gets).
int Transport::ReceiveAnswer(const TransportQueryParams& p, bool ascii, TimePoint firstDeadline,
                             std::vector<uint8_t>* raw, std::vector<uint8_t>* answer,
                             std::vector<std::vector<uint8_t>>* dropped, std::vector<uint8_t>* tail, int* cameBack,
                             std::vector<Event>* events) {
  const size_t capacity = p.answerCapacity;
  const std::string tooLong = "Принят слишком длинный ответ (больше " + std::to_string(capacity) + " байт)!";
  // Raw bytes kept at most: an ASCII answer of full capacity with some noise before it.
  const size_t rawLimit = ascii ? 2 * capacity + 64 : capacity;
  const TimePoint hardDeadline = firstDeadline + std::chrono::milliseconds(WireTime(rawLimit) + p.answerTimeoutMs + kStallMs);
  const int charTimeout = CharTimeout();
  const Pdu request = RequestPdu(p, ascii);
  const uint8_t* pdu = request.data;
  const size_t pduSize = request.size;
  const uint8_t address = p.netAddress;
  AsciiAnswerDecoder decoder(capacity);
  size_t asciiUsed = 0;
  TimePoint lastByte{};
  // RTU: a frame of this address failed its check; it is read to its end, then the try
  // fails.
  bool spoiled = false;
  // Takes the first `size` raw bytes as a frame that is not this request's answer.
  auto drop = [&](size_t size) {
    if (dropped->size() < 16) dropped->emplace_back(raw->begin(), raw->begin() + static_cast<ptrdiff_t>(size));
    raw->erase(raw->begin(), raw->begin() + static_cast<ptrdiff_t>(size));
  };
  // Bytes read after the answer (a stale answer) are dropped, and shown as such.
  auto keepTail = [&](size_t size) {
    if (raw->size() > size) tail->assign(raw->begin() + static_cast<ptrdiff_t>(size), raw->end());
    raw->resize(size);
  };
  auto spoil = [&] {
    ++*cameBack;
    return Fail(kChecksumText);
  };
  // RTU: acts on a verdict; true when the search ends with *result.
  auto act = [&](const RtuVerdict& v, int* result) {
    switch (v.kind) {
      case RtuVerdict::kAnswer:
        keepTail(v.size);
        *answer = *raw;
        ++*cameBack;
        *result = kTransportOk;
        return true;
      case RtuVerdict::kForeign:
      case RtuVerdict::kOther:
        drop(v.size);
        return false;
      case RtuVerdict::kTooLong:
        *result = Fail(tooLong);
        return true;
      case RtuVerdict::kSpoiled:
        spoiled = true;
        return false;
      default:
        return false;
    }
  };
  for (;;) {
    RtuVerdict verdict;
    if (!ascii && !raw->empty() && !spoiled) {
      verdict = JudgeRtuAnswer(pdu, pduSize, address, raw->data(), raw->size(), capacity, false);
      int result = 0;
      if (act(verdict, &result)) return result;
      if (verdict.kind == RtuVerdict::kForeign || verdict.kind == RtuVerdict::kOther) continue;
    }
    TimePoint deadline = firstDeadline;
    if (!raw->empty()) {
      if (spoiled || verdict.kind == RtuVerdict::kMoreUntilGap) {
        deadline = lastByte + std::chrono::milliseconds(charTimeout);
      } else {
        const int expected = ascii ? 0 : RtuAnswerLength(raw->data(), raw->size());
        const size_t left = expected > static_cast<int>(raw->size()) ? expected - raw->size() : 2;
        deadline = std::max(firstDeadline, lastByte + std::chrono::milliseconds(kStallMs + WireTime(left)));
      }
      deadline = std::min(deadline, hardDeadline);
    }
    const WaitResult w = WaitFor(fd_, POLLIN, deadline, brk_);
    if (w == WaitResult::kBroken) return Silent(kBrokenText);
    if (w == WaitResult::kError) {
      LineLost(ErrnoText(errno), events);
      return kTransportSilentFailure;
    }
    if (w == WaitResult::kTimeout) {
      if (raw->empty()) return Silent("Превышен тайм-аут ожидания ответа от " + PortName() + ".");
      if (ascii) {
        // A frame begun and never ended is a spoiled answer; noise without a frame is none.
        if (decoder.state() == AsciiAnswerDecoder::State::kIncomplete) return spoil();
        return Silent("Принят неполный ответ от " + PortName() + " (тайм-аут).");
      }
      if (spoiled) return spoil();
      // The line has fallen silent: what has come is judged as it stands.
      verdict = JudgeRtuAnswer(pdu, pduSize, address, raw->data(), raw->size(), capacity, true);
      int result = 0;
      if (act(verdict, &result)) return result;
      if (spoiled) return spoil();
      if (verdict.kind == RtuVerdict::kForeign || verdict.kind == RtuVerdict::kOther) continue;
      return Silent("Принят неполный ответ от " + PortName() + " (тайм-аут).");  // another address's
    }
    const ssize_t n = read(fd_, chunk_.data(), chunk_.size());
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n < 0 && socket_ && errno == ECONNREFUSED && kind_ == kPortUdp) {
      return Silent("Нет ответа от " + PortName() + ": порт закрыт.");
    }
    if (n == 0 && kind_ == kPortUdp) continue;  // an empty datagram
    if (n <= 0) {
      LineLost(n == 0 ? "соединение закрыто" : ErrnoText(errno), events);
      return kTransportSilentFailure;
    }
    lastByte = Clock::now();
    const size_t got = static_cast<size_t>(n);
    if (raw->size() + got > rawLimit) {
      if (!ascii) return Fail(tooLong);
      raw->insert(raw->end(), chunk_.begin(), chunk_.begin() + static_cast<ptrdiff_t>(rawLimit - raw->size()));
    } else {
      raw->insert(raw->end(), chunk_.begin(), chunk_.begin() + n);
    }
    if (kind_ == kPortModem && ContainsNoCarrier(raw->data(), raw->size())) {
      lineUp_ = false;
      const std::string text = "Модемное соединение потеряно (NO CARRIER)";
      SetError(text);
      events->push_back(LinkStateEvent(text, kLinkStateNoCarrier, 0));
      return kTransportSilentFailure;
    }
    while (ascii) {
      asciiUsed += decoder.Feed(raw->data() + asciiUsed, raw->size() - asciiUsed);
      if (!decoder.Finished()) break;
      if (decoder.state() == AsciiAnswerDecoder::State::kComplete) {
        const auto& f = decoder.frame();
        // The length its function and byte count give (one check byte fewer than RTU).
        const int length = RtuAnswerLength(f.data(), f.size());
        const bool own = !f.empty() && f[0] == address;
        if (own && length > 0 && static_cast<size_t>(length) != f.size() + 1) {
          keepTail(asciiUsed);
          return spoil();
        }
        // Another address's answer, or one of this address that does not fit the
        // request: not this request's.
        if (!own || AnswerFitsRequest(pdu, pduSize, f.data(), f.size()) == 0) {
          drop(asciiUsed);
          asciiUsed = 0;
          decoder = AsciiAnswerDecoder(capacity);
          continue;
        }
        keepTail(asciiUsed);
        *answer = f;
        ++*cameBack;
        return kTransportOk;
      }
      keepTail(asciiUsed);
      if (decoder.state() == AsciiAnswerDecoder::State::kTooLong) return Fail(tooLong);
      return spoil();
    }
    if (ascii && raw->size() >= rawLimit) return Fail(tooLong);
  }
}

}  // namespace

}  // namespace transport

extern "C" RM740_TRANSPORT_EXPORT ITransport* CreateTransport2() {
  auto* t = new (std::nothrow) transport::Transport();
  if (t && !t->ok()) {
    t->Release();
    return nullptr;
  }
  return t;
}
