/*
 * Converts text between single-byte cp1251 and UTF-8, both ways through one table. ToUtf8 turns
 * each byte into a code point and encodes it; FromUtf8 decodes one code point at a time and
 * searches the table for its byte, writing a question mark where there is none. Length and
 * Truncate step with the same decoder, so they count the bytes FromUtf8 would produce. ReadField
 * and WriteField apply the conversions to fixed-width fields.
 */
#include "platform/text1251.h"

#include <cstring>

namespace text1251 {
namespace {

// Unicode code points of bytes 0x80..0xFF.
constexpr uint16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Three bytes are enough because the callers' values come from ASCII or a 16-bit table. For 0x0416
// the result is 0xD0, 0x96.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point at s[i]; advances i. Returns -1 for a malformed sequence
// (i advances by one byte).
int32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) { ++i; return b0; }
  int extra = 0;
  uint32_t cp = 0;
  // The high bits of the lead byte tell how many bytes follow: 0xD0 gives extra = 1 and cp = 0x10.
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
  else { ++i; return -1; }
  // The text ends inside the sequence: a two-byte lead at index 1 of a 2-byte text gives 1 + 1 >=
  // 2, and nothing past the end is read.
  if (i + extra >= s.size()) { ++i; return -1; }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    // Skipping only the lead byte lets the bytes after it be decoded afresh, so a valid character
    // among them is not lost.
    if ((b & 0xC0) != 0x80) { ++i; return -1; }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  return static_cast<int32_t>(cp);
}

int EncodeCodePoint(int32_t cp) {
  if (cp < 0) return -1;
  if (cp < 0x80) return cp;
  for (int k = 0; k < 128; ++k)
    if (kHigh[k] == cp) return 0x80 + k;
  return -1;
}

}  // namespace

std::string ToUtf8(std::string_view cp1251) {
  std::string out;
  // A first guess: table entries from 0x0800 up take three bytes, and the string then grows by
  // itself.
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) {
    const auto b = static_cast<uint8_t>(c);
    AppendUtf8(out, b < 0x80 ? b : kHigh[b - 0x80]);
  }
  return out;
}

// False means that at least one character became a question mark; out still holds the whole
// converted text.
bool FromUtf8(std::string_view utf8, std::string& out) {
  out.clear();
  bool ok = true;
  for (size_t i = 0; i < utf8.size();) {
    int b = EncodeCodePoint(NextCodePoint(utf8, i));
    if (b < 0) { ok = false; out += '?'; }
    else out += static_cast<char>(b);
  }
  return ok;
}

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  FromUtf8(utf8, out);
  return out;
}

bool IsEncodable(std::string_view utf8) {
  std::string tmp;
  return FromUtf8(utf8, tmp);
}

bool CanHold(uint32_t code_point) {
  // Zero would encode as a zero byte, which ReadField takes for the end of a field.
  return code_point != 0 && EncodeCodePoint(static_cast<int32_t>(code_point)) >= 0;
}

size_t Length(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++n) NextCodePoint(utf8, i);
  return n;
}

std::string Truncate(std::string_view utf8, size_t max_chars) {
  size_t i = 0, n = 0;
  while (i < utf8.size() && n < max_chars) { NextCodePoint(utf8, i); ++n; }
  // i stands after a complete decoder step, so the cut does not split a multi-byte character.
  return std::string(utf8.substr(0, i));
}

std::string ReadField(const void* field, size_t width) {
  const char* p = static_cast<const char*>(field);
  // A full field may have no zero byte; width then ends the scan.
  size_t len = 0;
  while (len < width && p[len] != '\0') ++len;
  return ToUtf8(std::string_view(p, len));
}

void WriteField(void* field, size_t width, std::string_view utf8, bool nul_terminated) {
  // With width 0, width - 1 would wrap round to a huge room.
  if (width == 0) return;
  std::string bytes = FromUtf8(utf8);
  const size_t room = nul_terminated ? width - 1 : width;
  // After conversion one byte is one character, so this cut cannot split one.
  if (bytes.size() > room) bytes.resize(room);
  // Clearing the whole field removes old bytes behind a shorter text and supplies the terminator:
  // "abcde" in a terminated field of width 4 is stored as "abc" and a zero.
  std::memset(field, 0, width);
  std::memcpy(field, bytes.data(), bytes.size());
}

}  // namespace text1251
