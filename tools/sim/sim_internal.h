#pragma once
// Internals shared by the simulator and its link threads.
#include <atomic>
#include <condition_variable>
#include <random>
#include <thread>

#include "simulator.h"

namespace sim {

using Clock = std::chrono::steady_clock;
class StreamFramer;

class Link {
 public:
  explicit Link(Simulator::State* state);
  virtual ~Link();
  void Start();
  void Stop();  // sets the stop flag, wakes the thread and joins it
  void Wake();
  virtual void OnDropCarrier() {}

 protected:
  virtual void Run() = 0;
  // Waits on fds (plus the wake pipe) until an event or the deadline; false on stop.
  bool Sleep(Clock::time_point until);
  // Writes all bytes, paced as a line of `baud` whose first byte starts at `start`.
  // False when the peer is gone, the stop flag is set or the write stalls.
  bool Send(int fd, const uint8_t* data, size_t size, uint32_t baud, Clock::time_point start);
  void DrainWake();
  enum class Served { Ok, Drop, Error };
  // Answers every frame the framer has ready on a stream fd.
  Served ServeFrames(int fd, StreamFramer& framer, const std::string& name);
  bool Stopping() const { return stop_.load(); }

  Simulator::State* state_;
  int wake_[2] = {-1, -1};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Byte-stream request assembler for RTU and ASCII (TCP, pty).
class StreamFramer {
 public:
  struct Frame {
    bool ok = false;
    Bytes decoded;  // address + PDU
    Clock::time_point first;
    size_t wireBytes = 0;
  };
  void Feed(const uint8_t* data, size_t size, Clock::time_point now, Framing framing, uint32_t baud);
  // Next complete (or failed) frame, if any by now.
  bool Next(Clock::time_point now, Frame* out);
  // When Next must be asked again even without new bytes.
  std::optional<Clock::time_point> Deadline() const;
  void Reset();

 private:
  Clock::duration gap_ = std::chrono::milliseconds(20);
  Framing framing_ = Framing::Rtu;
  Bytes rx_;
  Clock::time_point first_{}, last_{};
  bool discarding_ = false;
};

struct Simulator::State {
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  Slave slave;
  uint8_t address = 1;
  Framing framing = Framing::Rtu;
  uint32_t baud = 0;
  int answerDelay = 0;

  std::map<uint64_t, Fault> faultAt;
  std::vector<std::pair<uint64_t, Fault>> faultFrom;
  bool randomOn = false;
  std::mt19937 rng;
  double probability = 0;
  std::vector<Fault> choices;

  std::vector<LogEntry> log;
  uint64_t next = 0;
  uint64_t bad = 0;

  DialResult dial = DialResult::Connect;
  int connectDelay = 100;
  int guard = 1000;
  bool online = false;
  std::vector<std::string> modemLog;

  std::vector<std::unique_ptr<Link>> links;

  explicit State(size_t bytes) : slave(bytes) {}
  void CountBad() {
    std::lock_guard lock(mu);
    ++bad;
  }
  void ModemNote(const std::string& line) {
    std::lock_guard lock(mu);
    modemLog.push_back(line);
  }
};

Simulator::Action HandleFrame(Simulator::State& s, const std::string& link, const uint8_t* frame, size_t size);

std::unique_ptr<Link> MakeTcpLink(Simulator::State* state, uint16_t port, uint16_t* bound);
std::unique_ptr<Link> MakeUdpLink(Simulator::State* state, uint16_t port, uint16_t* bound);
std::unique_ptr<Link> MakePtyLink(Simulator::State* state, bool modem, std::string* path);

}  // namespace sim
