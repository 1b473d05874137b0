#include "link/transport_framing.h"

uint8_t ModbusLrc(const uint8_t* data, size_t size) {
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
  const int64_t ms = (7 * halves * 1000 / 2 + 2LL * baudRate - 1) / (2LL * baudRate);
  return ms < kMinCharTimeoutMs ? kMinCharTimeoutMs : static_cast<int>(ms);
}

int64_t WireTimeMs(size_t bytes, int baudRate, int dataBits, bool parity, int stopBitsHalves) {
  if (baudRate <= 0) return 0;
  const int64_t halves = CharBits(dataBits, parity, stopBitsHalves) * static_cast<int64_t>(bytes);
  return (halves * 1000 + 2LL * baudRate - 1) / (2LL * baudRate);
}
