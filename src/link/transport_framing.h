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

// Whether an answer (address first; RTU with its CRC, ASCII decoded with its LRC) fits
// the request whose PDU (function byte first) was sent: its function is the request's
// (or the request's exception), and where it carries them, its byte count is twice the
// registers asked for (3, 0x41, 0x43, 0x44) or its first register and count are the
// request's (16, 0x42). 1 fits, 0 does not, -1 more bytes are needed to tell.
int AnswerFitsRequest(const uint8_t* pdu, size_t pduSize, const uint8_t* answer, size_t size);

// What the bytes received so far for one RTU request hold, judged from their start.
struct RtuVerdict {
  enum Kind {
    kMore,          // more bytes are needed (the frame's length is known or soon will be)
    kMoreUntilGap,  // the frame ends with the line's silence
    kAnswer,        // the first `size` bytes are the answer, its CRC good
    kForeign,       // the first `size` bytes are another address's frame
    kOther,         // the first `size` bytes are a frame of this address with a good CRC
                    // that does not fit the request (another request's answer)
    kSpoiled,       // a frame of this address whose CRC or length is wrong
    kTooLong,       // the answer announces more bytes than the capacity
  };
  Kind kind = kMore;
  size_t size = 0;
};
// gap: the line has been silent for the character time-out since the last byte, which
// ends a frame of unknown length; kMore is then final too (a frame that ended short).
RtuVerdict JudgeRtuAnswer(const uint8_t* pdu, size_t pduSize, uint8_t address, const uint8_t* data, size_t size,
                          size_t capacity, bool gap);

// Counts, in bytes read off the line while no request waits for them, the frames from
// `address` whose head fits the request `pdu` (good check or not): late answers to the
// tries of that request. A frame of unknown length ends the count (what follows it
// cannot be told apart).
class LateAnswerCounter {
 public:
  LateAnswerCounter(bool ascii, uint8_t address, const uint8_t* pdu, size_t pduSize);
  void Feed(const uint8_t* data, size_t size);
  size_t count() const { return count_; }
  // RTU: bytes still to come of the frame under way (a frame is counted by its head, so
  // its end may still be on the line); 0 between frames and after one of unknown length.
  size_t Left() const;

 private:
  bool ascii_;
  uint8_t address_;
  std::vector<uint8_t> pdu_;
  size_t count_ = 0;
  std::vector<uint8_t> head_;  // RTU: first bytes of the frame under way
  size_t skip_ = 0;            // RTU: bytes of that frame still to pass
  bool lost_ = false;          // RTU: a frame of unknown length went by
  AsciiAnswerDecoder decoder_{4096};
};

// Character time-out in ms. hardwareTimeoutMs > 0 is used as it stands; 0 means
// computed: 3.5 characters at the line's speed and format for a serial line
// (baudRate > 0), not below kMinCharTimeoutMs, since USB adapters hand bytes over in
// bursts; 50 ms for a network link (baudRate 0).
inline constexpr int kMinCharTimeoutMs = 20;
int CharTimeoutMs(int hardwareTimeoutMs, int baudRate, int dataBits, bool parity, int stopBitsHalves);

// Wire time in ms of `bytes` characters on a serial line (0 for baudRate 0), rounded up.
int64_t WireTimeMs(size_t bytes, int baudRate, int dataBits, bool parity, int stopBitsHalves);
