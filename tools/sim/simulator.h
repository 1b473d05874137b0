#pragma once
// Device simulator: a Modbus slave at a net address on a register space of its own,
// reachable over TCP, UDP and a pty (optionally behind a Hayes modem), with RTU or
// ASCII framing, fault injection, line-speed pacing and a request log.
//
// Typical in-process use:
//   sim::Simulator s;                       // address 1, RTU, 65,536 registers
//   s.device().SetReg(10, 0x1234);
//   uint16_t port = s.StartTcp();           // free port on 127.0.0.1
//   s.FaultAt(2, {sim::Fault::NoAnswer});   // third request gets no answer
//   ... talk to 127.0.0.1:port ...
//   auto log = s.Log();                     // what was asked
//   s.Stop();                               // joins every thread (also done by the destructor)
//
// All methods are thread-safe. Hooks and handlers run on a link thread with the
// device lock held; inside them use the Image& they get, not the Slave's own accessors
// (those would work too, the lock is recursive, but the image is faster).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;
using Image = std::vector<uint8_t>;  // register n = bytes 2n, 2n+1 (high byte first on the wire)

enum class Framing { Rtu, Ascii };

// Standard Modbus exception codes for a bad count (3) and a bad address (2), or the
// device family's own (10 read too many, 11 write too many, 12 bad first, 13 bad end).
enum class LimitCodes { Standard, Family };

// One decoded request (address and check removed).
struct Request {
  uint8_t address = 0;
  uint8_t function = 0;
  uint16_t readFirst = 0, readCount = 0;    // functions 3, 0x41, 0x43, 0x44
  uint16_t writeFirst = 0, writeCount = 0;  // functions 16, 0x42, 0x43, 0x44
  Bytes writeData;                          // write data as sent (big-endian registers)
  Bytes pdu;                                // function byte + everything up to the check
};

// What a hook sees of one access to a register range it watches.
struct Access {
  uint8_t function = 0;
  bool write = false;
  uint16_t first = 0, count = 0;  // the whole requested range (may exceed the hook's)
  const uint8_t* data = nullptr;  // write: the data bytes, 2*count of them
};

// Hook result: 0 = go on, else the exception code to answer (the access is not done).
using Hook = std::function<uint8_t(const Access&, Image&)>;
// Per-function handler: gets the request, returns the answer PDU (function byte first).
// Return {fn | 0x80, code} for an exception. Replaces the built-in function.
using FunctionHandler = std::function<Bytes(const Request&, Image&)>;

// The slave engine: register space, built-in functions, extension points.
class Slave {
 public:
  explicit Slave(size_t imageBytes = 131072);

  size_t Size() const;  // bytes
  void Resize(size_t imageBytes);
  // Register space access (byte offsets; out-of-range parts are ignored / read as 0).
  void Write(size_t offset, const void* data, size_t size);
  Bytes Read(size_t offset, size_t size) const;
  void SetReg(uint16_t reg, uint16_t value);  // stores high byte first
  uint16_t Reg(uint16_t reg) const;
  Image Snapshot() const;
  // Run f with the image under the device lock.
  void WithImage(const std::function<void(Image&)>& f);

  // Hooks on the register range [first, first+count): called for every access that
  // overlaps it. Read hooks run before the data are copied out (they may refresh them),
  // write hooks before the data are stored (they may veto), after-write hooks after.
  void AddReadHook(uint16_t first, uint16_t count, Hook hook);
  void AddWriteHook(uint16_t first, uint16_t count, Hook hook);
  void AddAfterWriteHook(uint16_t first, uint16_t count, Hook hook);
  void SetFunctionHandler(uint8_t function, FunctionHandler handler);  // null removes
  void ClearExtensions();  // removes hooks and handlers

  void SetLimitCodes(LimitCodes codes);

  // Executes a decoded request and returns the answer PDU (function byte first).
  Bytes Execute(const Request& request);

  // Parses a PDU (function byte first) into a Request; false when too short for its
  // function or its byte count disagrees with its length (then *exception is set).
  static bool Parse(uint8_t address, const uint8_t* pdu, size_t size, Request* out, uint8_t* exception);

 private:
  struct RangeHook {
    uint16_t first, count;
    Hook hook;
  };
  uint8_t RunHooks(const std::vector<RangeHook>& hooks, const Access& a);
  Bytes ExecuteBuiltin(const Request& r);

  mutable std::recursive_mutex mutex_;
  Image image_;
  std::vector<RangeHook> readHooks_, writeHooks_, afterWriteHooks_;
  std::map<uint8_t, FunctionHandler> handlers_;
  LimitCodes limitCodes_ = LimitCodes::Standard;
};

// An injected fault for one answer.
struct Fault {
  enum Kind {
    None,
    NoAnswer,       // request is read and ignored
    BadCheck,       // CRC (RTU) or LRC (ASCII) of the answer is wrong
    WrongLength,    // `value` bytes added (>0, at most 4096) or removed (<0; 0 means -2)
                    // before the check, check valid
    WrongEcho,      // writes echo count+1; reads carry byte count+2 (data unchanged)
    WrongFunction,  // answer function byte = `value` (0: request function + 1)
    Exception,      // exception answer with code `value & 0xFF` (0x43/0x44: 00 code after
                    // fn|0x80, or the one-byte form when `value` has bit 8 set: 0x100 | code)
    Delay,          // normal answer after `value` ms
    Drop,           // connection closed without answer (TCP); carrier lost (modem);
                    // no answer on UDP and plain pty
    WrongAddress,   // answer from address `value` (0: own address + 1)
    Foreign,        // before the own answer, the same answer from address `value` (0: own
                    // address + 1) with every byte after the third inverted
  };
  Kind kind = None;
  int value = 0;

  // Name of a kind for the command line and messages: none, noanswer, badcheck,
  // length, echo, function, exception, delay, drop, address, foreign.
  static const char* Name(Kind k);
  static std::optional<Kind> FromName(const std::string& name);
};

// One logged request (each valid request addressed to this slave, in arrival order).
struct LogEntry {
  uint64_t index = 0;  // 0-based request index, the one faults are keyed on
  std::string link;    // "tcp", "udp", "pty"
  uint8_t function = 0;
  uint16_t first = 0, count = 0;            // read range (reads) or write range (writes)
  uint16_t writeFirst = 0, writeCount = 0;  // for 0x43/0x44: the write range
  Bytes request;                            // decoded bytes: address, PDU (no check)
  Bytes answer;                             // decoded answer bytes as sent (none: empty)
  Fault fault;                              // fault applied
};

// Hayes modem dial outcome.
enum class DialResult { Connect, Busy, NoAnswer, NoCarrier, Error, Silent };

struct Options {
  uint8_t address = 1;
  Framing framing = Framing::Rtu;
  uint32_t baud = 0;  // 0: no pacing; else bytes paced at 10 bits each
  size_t imageBytes = 131072;
};

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  Slave& device();

  // Links, all on 127.0.0.1; port 0 picks a free one. Each returns where it listens
  // and throws std::runtime_error on failure. Several links may run at once.
  uint16_t StartTcp(uint16_t port = 0);
  uint16_t StartUdp(uint16_t port = 0);
  std::string StartPty(bool modem = false);  // path of the pty's slave side
  void Stop();                               // stops every link and joins its thread

  void SetAddress(uint8_t address);
  uint8_t Address() const;
  void SetFraming(Framing framing);
  Framing GetFraming() const;
  void SetBaud(uint32_t baud);
  uint32_t Baud() const;
  void SetAnswerDelay(int ms);  // added before every answer

  // Faults. A request takes the first matching rule: FaultAt (exact index), then
  // FaultFrom (index and later, latest-set first), then random faults.
  void FaultAt(uint64_t index, Fault fault);
  void FaultFrom(uint64_t index, Fault fault);
  void FaultAlways(Fault fault) { FaultFrom(0, fault); }
  // Each request gets a fault with `probability`, picked evenly from `choices`.
  void RandomFaults(uint32_t seed, double probability, std::vector<Fault> choices);
  void ClearFaults();

  // Request log.
  std::vector<LogEntry> Log() const;
  uint64_t RequestCount() const;  // requests taken so far (= the next request's index)
  uint64_t BadFrames() const;     // frames dropped for a bad check or shape
  void ClearLog();                // also restarts the request index and bad count at 0
  // Waits until the log holds n entries; false on time-out.
  bool WaitForRequests(uint64_t n, std::chrono::milliseconds timeout) const;

  // Modem (pty started with modem = true).
  void SetDialResult(DialResult result);
  void SetConnectDelay(int ms);  // ATD to result, default 100
  void SetGuardTime(int ms);     // "+++" escape guard, default 1000
  void DropCarrier();            // sends NO CARRIER and returns to command mode
  bool ModemOnline() const;
  std::vector<std::string> ModemLog() const;  // "> line" received, "< text" sent

  // Frame-level entry used by the links (and fuzzing): decoded address + PDU in, what
  // to do out. Counts as a request when the address is this slave's.
  struct Action {
    bool answer = false;  // send `bytes`
    Bytes decoded;        // address + PDU, before framing (for RTU: before the CRC)
    bool badCheck = false;
    int delayMs = 0;
    bool drop = false;
    Bytes foreign;  // sent just before `decoded` when not empty (address + PDU)
  };
  Action Handle(const std::string& link, const uint8_t* frame, size_t size);

  // Internal state shared with the link threads.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Framing helpers (shared with tests).
// Exception answer PDU: {fn|0x80, code}; for 0x43/0x44 {fn|0x80, 0, code}.
Bytes ExceptionPdu(uint8_t function, uint8_t code);
uint8_t Lrc(const uint8_t* data, size_t size);          // two's complement of the byte sum
Bytes RtuFrame(const Bytes& decoded);                   // decoded + CRC low byte first
std::string AsciiFrame(const Bytes& decoded);           // ":" hex(decoded, LRC) CR LF
// Wire bytes of an answer; badCheck spoils the CRC or LRC.
Bytes Encode(Framing framing, const Bytes& decoded, bool badCheck = false);
bool AsciiDecode(const std::string& text, Bytes* out);  // between ':' and CR LF; LRC checked and removed
// Bytes an RTU request needs, from its first bytes: 0 = not known yet (too few
// bytes), SIZE_MAX = the function gives no length.
size_t RtuRequestLength(const uint8_t* data, size_t size);

}  // namespace sim
