/*
 * Turns requests into Modbus ASCII text and decides what the bytes of an answer, ASCII or RTU,
 * amount to. ASCII input runs through a state machine that ends at LF. RTU has no end mark, so
 * JudgeRtuAnswer combines the length announced in the head, the match with the request, the CRC
 * and the line's silence. LateAnswerCounter reuses the same decoder, length and match rules on
 * bytes nobody waits for. The last functions turn line settings into milliseconds.
 */
#include "link/transport_framing.h"

#include <algorithm>

#include "link/crc16.h"

uint8_t ModbusLrc(const uint8_t* data, size_t size) {
  // Adding the result to the same bytes gives 0 modulo 256: for 01 03 the sum is 04 and the LRC is
  // FC.
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return static_cast<uint8_t>(-sum);
}

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& out, uint8_t b) {
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0x0F]);
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string BuildAsciiFrame(uint8_t address, const uint8_t* pdu, size_t size) {
  std::string out;
  // The 7 covers ':', two digits each for the address and the LRC, and CR LF.
  out.reserve(2 * size + 7);
  out.push_back(':');
  AppendHex(out, address);
  uint8_t sum = address;
  for (size_t i = 0; i < size; ++i) {
    AppendHex(out, pdu[i]);
    sum = static_cast<uint8_t>(sum + pdu[i]);
  }
  AppendHex(out, static_cast<uint8_t>(-sum));
  out += "\r\n";
  return out;
}

size_t AsciiAnswerDecoder::Feed(const uint8_t* data, size_t size) {
  size_t i = 0;
  // Finished() relies on every final state standing at or after kComplete in the enum. Bytes after
  // a final state are left to the caller, who learns from the result where the next frame may
  // begin.
  while (i < size && !Finished()) {
    const uint8_t c = data[i++];
    if (c == ':') {  // start, or a new start after a broken frame
      state_ = State::kIncomplete;
      frame_.clear();
      high_ = -1;
      sawCr_ = false;
      continue;
    }
    if (state_ == State::kWaiting) continue;
    if (c == '\n') {
      // A digit without its partner, or fewer than address, function and LRC, cannot be a frame.
      // The LRC byte is in frame_, so an intact frame sums to 0: 01 + 03 + FC = 0x100.
      if (high_ >= 0 || frame_.size() < 3) {
        state_ = State::kBadFrame;
      } else {
        uint8_t sum = 0;
        for (uint8_t b : frame_) sum = static_cast<uint8_t>(sum + b);
        state_ = sum == 0 ? State::kComplete : State::kBadLrc;
      }
      continue;
    }
    if (sawCr_) {  // CR must be followed by LF
      state_ = State::kBadFrame;
      continue;
    }
    if (c == '\r') {
      sawCr_ = true;
      continue;
    }
    const int v = HexValue(c);
    if (v < 0) {
      state_ = State::kBadFrame;
      continue;
    }
    if (high_ < 0) {
      high_ = v;
      continue;
    }
    // Checked only when a pair is complete, so a frame of exactly capacity_ bytes still passes and
    // the next byte fails it.
    if (frame_.size() >= capacity_) {
      state_ = State::kTooLong;
      continue;
    }
    frame_.push_back(static_cast<uint8_t>((high_ << 4) | v));
    high_ = -1;
  }
  return i;
}

int RtuAnswerLength(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t function = data[1];
  if (function & 0x80) {
    // Exceptions: address, function, code, CRC. The combined read/write functions may
    // carry the code in two bytes, the first of them 0.
    const uint8_t plain = function & 0x7F;
    if (plain == 0x43 || plain == 0x44) {
      if (size < 3) return 0;
      return data[2] == 0 ? 6 : 5;
    }
    return 5;
  }
  // The constants count address, function, length field and CRC. Function 3 has a one-byte length,
  // so 20 data bytes make 25; the 0x41 group has a two-byte length, high byte first, so 01 2C
  // (300) makes 306.
  switch (function) {
    case 0x03:
      if (size < 3) return 0;
      return 5 + data[2];
    case 0x10:
    case 0x42:
      return 8;
    case 0x41:
    case 0x43:
    case 0x44:
      if (size < 4) return 0;
      return 6 + ((data[2] << 8) | data[3]);
    default:
      return -1;
  }
}

int AnswerFitsRequest(const uint8_t* pdu, size_t pduSize, const uint8_t* answer, size_t size) {
  if (pduSize < 1) return 1;
  if (size < 2) return -1;
  const uint8_t function = pdu[0];
  if (answer[1] == (function | 0x80)) return 1;  // the request's exception
  if (answer[1] != function) return 0;
  // A PDU too short to hold a register count leaves only the function to compare.
  if (pduSize < 5) return 1;
  const unsigned count = static_cast<unsigned>((pdu[3] << 8) | pdu[4]);
  switch (function) {
    case 0x03:
      if (size < 3) return -1;
      // The expected count is cut to the width of the answer's field, one byte here and two for
      // the 0x41 group. Ten registers expect 20.
      return answer[2] == static_cast<uint8_t>(2 * count) ? 1 : 0;
    case 0x41:
    case 0x43:
    case 0x44:
      if (size < 4) return -1;
      return static_cast<unsigned>((answer[2] << 8) | answer[3]) == ((2 * count) & 0xFFFF) ? 1 : 0;
    case 0x10:
    case 0x42:
      if (size < 6) return -1;
      for (int i = 0; i < 4; ++i)
        if (answer[2 + i] != pdu[1 + i]) return 0;
      return 1;
    default:
      return 1;
  }
}

namespace {

bool CrcOk(const uint8_t* data, size_t size) {
  // Address, function and CRC are the least that can be checked; the test also keeps size - 2 from
  // wrapping. The CRC travels low byte first.
  if (size < 4) return false;
  const uint16_t crc = Crc16Modbus(data, size - 2);
  return data[size - 2] == (crc & 0xFF) && data[size - 1] == (crc >> 8);
}

}  // namespace

RtuVerdict JudgeRtuAnswer(const uint8_t* pdu, size_t pduSize, uint8_t address, const uint8_t* data, size_t size,
                          size_t capacity, bool gap) {
  using V = RtuVerdict;
  if (size == 0) return {V::kMore, 0};
  const int length = RtuAnswerLength(data, size);
  const size_t len = length > 0 ? static_cast<size_t>(length) : 0;
  // A length above the capacity counts as unknown, since such a frame could never be collected
  // whole.
  const bool known = length > 0 && len <= capacity;
  if (data[0] != address) {
    // A foreign frame is measured but its CRC is not checked; the caller gets the size to drop.
    // Without a usable length, silence has to end it.
    if (known) return size >= len ? V{V::kForeign, len} : V{V::kMore, 0};
    if (length == 0 && !gap) return {V::kMore, 0};
    return gap ? V{V::kForeign, size} : V{V::kMoreUntilGap, 0};
  }
  const int fit = AnswerFitsRequest(pdu, pduSize, data, size);
  // The head is still too short to judge. After a gap nothing more will come, so the frame is
  // spoiled.
  if (fit < 0 || length == 0) return {gap ? V::kSpoiled : V::kMore, 0};
  if (fit > 0) {
    if (length > 0 && !known) return {V::kTooLong, 0};
    if (length < 0) {
      if (!gap) return {V::kMoreUntilGap, 0};
      return CrcOk(data, size) ? V{V::kAnswer, size} : V{V::kSpoiled, 0};
    }
    // For two registers the answer is 9 bytes: with 7 received the verdict is kMore, or kSpoiled
    // once the gap has come.
    if (size < len) return {gap ? V::kSpoiled : V::kMore, 0};
    return CrcOk(data, len) ? V{V::kAnswer, len} : V{V::kSpoiled, 0};
  }
  // This address, but not this request: another request's answer, whole by its own
  // length and with a good CRC, or a spoiled frame (one that ends before or after the
  // length its head gives).
  if (known && size >= len && CrcOk(data, len)) return {V::kOther, len};
  // The announced length may itself be corrupt, so the frame is not given up before the silence.
  if (!gap) return {V::kMoreUntilGap, 0};
  return !known && CrcOk(data, size) ? V{V::kOther, size} : V{V::kSpoiled, 0};
}

LateAnswerCounter::LateAnswerCounter(bool ascii, uint8_t address, const uint8_t* pdu, size_t pduSize)
    : ascii_(ascii), address_(address), pdu_(pdu, pdu + pduSize) {}

size_t LateAnswerCounter::Left() const {
  if (ascii_ || lost_) return 0;
  if (skip_ > 0) return skip_;
  return head_.empty() ? 0 : 1;  // at least the rest of the head
}

void LateAnswerCounter::Feed(const uint8_t* data, size_t size) {
  if (ascii_) {
    // One call may carry several frames, so a fresh decoder takes over after each finished one.
    while (size > 0) {
      const size_t used = decoder_.Feed(data, size);
      data += used;
      size -= used;
      if (!decoder_.Finished()) return;
      const auto state = decoder_.state();
      const auto& f = decoder_.frame();
      if ((state == AsciiAnswerDecoder::State::kComplete || state == AsciiAnswerDecoder::State::kBadLrc) &&
          !f.empty() && f[0] == address_ && AnswerFitsRequest(pdu_.data(), pdu_.size(), f.data(), f.size()) != 0)
        ++count_;
      decoder_ = AsciiAnswerDecoder(4096);
    }
    return;
  }
  // No frame of these lengths exists; such a head is noise.
  constexpr int kLongest = 6 + 2 * 509;
  for (size_t i = 0; i < size && !lost_; ++i) {
    if (skip_ > 0) {
      --skip_;
      continue;
    }
    head_.push_back(data[i]);
    const int length = RtuAnswerLength(head_.data(), head_.size());
    if (length == 0) continue;
    if (length < 0 || length > kLongest) {
      lost_ = true;
      break;
    }
    // Six bytes reach the last field AnswerFitsRequest compares (register and count); an exception
    // may have only five in all.
    const size_t need = std::min<size_t>(static_cast<size_t>(length), 6);
    if (head_.size() < need) continue;
    if (head_[0] == address_ && AnswerFitsRequest(pdu_.data(), pdu_.size(), head_.data(), head_.size()) != 0)
      ++count_;
    // A 25-byte answer is counted at its sixth byte and the other 19 are passed over unread, so
    // data cannot be taken for a new head. The length is at least 5 and known by the fourth byte,
    // so this never goes below zero.
    skip_ = static_cast<size_t>(length) - head_.size();
    head_.clear();
  }
}

namespace {

int64_t CharBits(int dataBits, bool parity, int stopBitsHalves) {
  // Start bit, data, parity, stop bits; in halves of a bit.
  return 2 * (1 + dataBits + (parity ? 1 : 0)) + stopBitsHalves;
}

}  // namespace

int CharTimeoutMs(int hardwareTimeoutMs, int baudRate, int dataBits, bool parity, int stopBitsHalves) {
  if (hardwareTimeoutMs > 0) return hardwareTimeoutMs;
  if (baudRate <= 0) return 50;
  // 3.5 characters = 7 half characters.
  const int64_t halves = CharBits(dataBits, parity, stopBitsHalves);
  // Both sides are in half bits, and the division rounds up. With 8 data bits, no parity and one
  // stop bit a character is 20 halves: 1200 baud gives 30 ms, while 9600 gives 4 and is raised to
  // the minimum.
  const int64_t ms = (7 * halves * 1000 / 2 + 2LL * baudRate - 1) / (2LL * baudRate);
  return ms < kMinCharTimeoutMs ? kMinCharTimeoutMs : static_cast<int>(ms);
}

int64_t WireTimeMs(size_t bytes, int baudRate, int dataBits, bool parity, int stopBitsHalves) {
  if (baudRate <= 0) return 0;
  const int64_t halves = CharBits(dataBits, parity, stopBitsHalves) * static_cast<int64_t>(bytes);
  // Rounded up as well: 100 such characters at 9600 baud take 105 ms.
  return (halves * 1000 + 2LL * baudRate - 1) / (2LL * baudRate);
}
