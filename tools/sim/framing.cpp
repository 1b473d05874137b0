/*
 * Turns decoded messages into wire frames and back, in the RTU and ASCII forms. Outgoing bytes
 * pass through Encode, which adds the check and can spoil it on request. For incoming data
 * AsciiDecode unpacks and verifies a text frame, while RtuRequestLength only tells how long a
 * binary request will be and leaves its CRC to the caller. Nothing here keeps state between calls.
 */
#include <cstdint>

#include "link/crc16.h"
#include "simulator.h"

namespace sim {

namespace {
const char kHex[] = "0123456789ABCDEF";
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

// The negated sum modulo 256, so data plus LRC adds up to zero: 01 03 gives FC.
uint8_t Lrc(const uint8_t* data, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return static_cast<uint8_t>(-sum);
}

Bytes RtuFrame(const Bytes& decoded) {
  Bytes out = decoded;
  uint16_t crc = Crc16Modbus(decoded.data(), decoded.size());
  out.push_back(static_cast<uint8_t>(crc & 0xFF));
  out.push_back(static_cast<uint8_t>(crc >> 8));
  return out;
}

static std::string AsciiWithLrc(const Bytes& decoded, uint8_t lrc) {
  std::string s = ":";
  auto put = [&](uint8_t b) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 0xF]);
  };
  for (uint8_t b : decoded) put(b);
  put(lrc);
  s += "\r\n";
  return s;
}

std::string AsciiFrame(const Bytes& decoded) { return AsciiWithLrc(decoded, Lrc(decoded.data(), decoded.size())); }

Bytes Encode(Framing framing, const Bytes& decoded, bool badCheck) {
  if (framing == Framing::Rtu) {
    Bytes out = RtuFrame(decoded);
    // Flips the low CRC byte only, so the frame keeps its length and data.
    if (badCheck) out[out.size() - 2] ^= 0xFF;
    return out;
  }
  uint8_t lrc = Lrc(decoded.data(), decoded.size());
  if (badCheck) lrc = static_cast<uint8_t>(lrc + 1);
  std::string s = AsciiWithLrc(decoded, lrc);
  return Bytes(s.begin(), s.end());
}

bool AsciiDecode(const std::string& text, Bytes* out) {
  out->clear();
  size_t begin = text.find(':');
  if (begin == std::string::npos) return false;
  size_t end = text.find_first_of("\r\n", begin + 1);
  if (end == std::string::npos) end = text.size();
  size_t digits = end - begin - 1;
  // Four digits are the least: one data byte and the LRC.
  if (digits < 4 || digits % 2) return false;
  Bytes bytes;
  bytes.reserve(digits / 2);
  for (size_t i = begin + 1; i < end; i += 2) {
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  uint8_t lrc = bytes.back();
  bytes.pop_back();
  if (Lrc(bytes.data(), bytes.size()) != lrc) return false;
  *out = std::move(bytes);
  return true;
}

// Returns 0 while too few bytes are in to tell, and SIZE_MAX for a function whose length is not
// known here.
size_t RtuRequestLength(const uint8_t* d, size_t size) {
  if (size < 2) return 0;
  switch (d[1]) {
    case 0x03:
    case 0x41:
      return 8;
    case 0x10:
      // Seven header bytes, the data and two CRC bytes: a count of 4 gives 13.
      return size < 7 ? 0 : 9 + size_t{d[6]};
    case 0x42:
      return size < 8 ? 0 : 10 + ((size_t{d[6]} << 8) | d[7]);
    case 0x43:
    case 0x44:
      return size < 12 ? 0 : 14 + ((size_t{d[10]} << 8) | d[11]);
    default:
      return SIZE_MAX;
  }
}

}  // namespace sim
