#pragma once
// Framing of the transport library that needs no port: Modbus ASCII frames and their
// LRC, the length of an RTU answer from its first bytes, the character time-out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// LRC of Modbus ASCII: two's complement of the 8-bit sum of the bytes.
uint8_t ModbusLrc(const uint8_t* data, size_t size);

// ":" + upper-case hex of address, PDU and LRC + CR LF.
std::string BuildAsciiFrame(uint8_t address, const uint8_t* pdu, size_t size);

// Assembles one ASCII answer from the bytes as they arrive. Bytes before ':' are
// skipped; a second ':' starts the frame again; LF (after an optional CR) ends it.
// The decoded frame is address, function, data and the LRC byte, at most `capacity`
// bytes.
class AsciiAnswerDecoder {
 public:
  enum class State { kWaiting, kIncomplete, kComplete, kBadFrame, kBadLrc, kTooLong };

  explicit AsciiAnswerDecoder(size_t capacity) : capacity_(capacity) {}
  // Takes bytes until the frame ends; returns how many it used. After a final state it
  // takes nothing more.
  size_t Feed(const uint8_t* data, size_t size);
  State state() const { return state_; }
  bool Finished() const { return state_ >= State::kComplete; }
  const std::vector<uint8_t>& frame() const { return frame_; }

 private:
  size_t capacity_;
  State state_ = State::kWaiting;
  std::vector<uint8_t> frame_;
  int high_ = -1;       // first hex digit of a pair, or -1
  bool sawCr_ = false;  // CR seen, LF expected
};

// Total length of an RTU answer judged from its first `size` bytes: a positive length,
// 0 when more bytes are needed to tell, or -1 when the function byte does not tell
// (the end is then found by the character time-out).
int RtuAnswerLength(const uint8_t* data, size_t size);

// Character time-out in ms. hardwareTimeoutMs > 0 is used as it stands; 0 means
// computed: 3.5 characters at the line's speed and format for a serial line
// (baudRate > 0), not below kMinCharTimeoutMs, since USB adapters hand bytes over in
// bursts; 50 ms for a network link (baudRate 0).
inline constexpr int kMinCharTimeoutMs = 20;
int CharTimeoutMs(int hardwareTimeoutMs, int baudRate, int dataBits, bool parity, int stopBitsHalves);

// Wire time in ms of `bytes` characters on a serial line (0 for baudRate 0), rounded up.
int64_t WireTimeMs(size_t bytes, int baudRate, int dataBits, bool parity, int stopBitsHalves);
