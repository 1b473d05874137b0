#include "ui/scaled_value.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ui {
namespace {

int Divisor(const ScaledField& f) { return f.divisor > 0 ? f.divisor : 1; }

// Places of a power of ten; -1 for any other divisor.
int Places(int divisor) {
  int places = 0;
  while (divisor > 1 && divisor % 10 == 0) divisor /= 10, ++places;
  return divisor == 1 ? places : -1;
}

// Units of the text as the number parser reads it (blanks, a sign, digits, a point,
// digits), rounded to the nearest with halves away from zero, exactly in decimal; false
// when outside the range of the field (units then clamped).
bool Units(const std::string& text, const ScaledField& f, int32_t* units) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  // Digits as a whole number n with `scale` decimals; big numbers are out of any field.
  __int128 n = 0;
  int scale = 0;
  bool point = false, huge = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (point && scale >= 18) continue;  // beyond any rounding that matters
    if (n > __int128(100000000000000000) * 1000) huge = true;
    else n = n * 10 + (c - '0');
    if (point) ++scale;
  }
  __int128 pow = 1;
  for (int k = 0; k < scale; ++k) pow *= 10;
  __int128 r = huge ? (__int128(1) << 120) : (n * Divisor(f) * 2 + pow) / (pow * 2);
  if (neg) r = -r;
  bool ok = r >= f.min && r <= f.max;
  if (r < f.min) r = f.min;
  if (r > f.max) r = f.max;
  if (units) *units = static_cast<int32_t>(r);
  return ok;
}

// Byte offsets of the characters (a UTF-8 sequence counts as one).
int CharCount(const std::string& s, size_t* lastStart) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      ++n;
      if (lastStart) *lastStart = i;
    }
  }
  return n;
}

// Byte offset of character k (a UTF-8 sequence counts as one); the size past the end.
size_t ByteOfChar(const std::string& s, int k) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == k) return i;
  }
  return s.size();
}

}  // namespace

int32_t ParseScaled(const std::string& text, const ScaledField& f) {
  int32_t u = 0;
  Units(text, f, &u);
  return u;
}

int ScaledDecimals(const ScaledField& f) { return Places(Divisor(f)); }

int FilterScaledText(std::string& text, const ScaledField& f, int32_t* units, CharRange* removed) {
  if (removed) *removed = CharRange{};
  // Characters, the point, the minus and the decimals first, as the float filter removes
  // them; a whole-number field takes no point.
  const int decimals = ScaledDecimals(f);
  const char* allowed = decimals == 0 ? (f.min < 0 ? "0123456789-" : "0123456789")
                                      : (f.min < 0 ? "0123456789.-" : "0123456789.");
  std::string pass = text;
  CharRange r;
  FilterFloatText(pass, nullptr, static_cast<int>(std::char_traits<char>::length(allowed)), allowed, decimals, &r);
  const bool inRange = Units(text, f, units);
  if (!r.Empty()) {
    text = pass;
    if (removed) *removed = r;
    return 1;
  }
  size_t last = 0;
  const int n = CharCount(text, &last);
  if (f.maxChars >= 0 && n > f.maxChars) {
    text.erase(ByteOfChar(text, f.maxChars));
    if (removed) *removed = CharRange{f.maxChars, -1};
    return 1;
  }
  if (!inRange && !text.empty()) {
    text.erase(last);
    if (removed) *removed = CharRange{n - 1, -1};
  }
  return 1;
}

int32_t CleanScaledText(std::string& text, const ScaledField& f) {
  int32_t units = 0;
  // Every removal shortens the text, so this ends.
  for (;;) {
    CharRange r;
    FilterScaledText(text, f, &units, &r);
    if (r.Empty()) return units;
  }
}

std::string FormatScaled(int32_t units, const ScaledField& f) {
  const int divisor = Divisor(f);
  const int places = Places(divisor);
  if (places <= 0 && divisor == 1) return std::to_string(units);
  if (places > 0) {
    const int64_t u = units;
    const int64_t a = u < 0 ? -u : u;
    std::string frac = std::to_string(a % divisor);
    frac.insert(0, places - frac.size(), '0');
    return (u < 0 ? "-" : "") + std::to_string(a / divisor) + "." + frac;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, double(units) / divisor, std::chars_format::fixed);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
}

uint16_t ScaledToPattern16(int32_t units) { return static_cast<uint16_t>(units & 0xFFFF); }

int32_t ScaledFromPattern16(uint16_t pattern, const ScaledField& f) {
  return f.min < 0 ? static_cast<int32_t>(static_cast<int16_t>(pattern)) : static_cast<int32_t>(pattern);
}

}  // namespace ui
