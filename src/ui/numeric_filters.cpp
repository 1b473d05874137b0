/*
 * Reads, filters and prints numbers for edit fields without using the locale. The filters take the
 * value from the text as it stands, then split the text into characters and erase at most one
 * range, so the value can lag behind the mended text until the next call. Character positions, not
 * byte offsets, are what callers get back, and Split supplies the mapping between the two.
 * Printing goes through FormatFixed, which the fixed-width variant calls once to measure and once
 * more after rounding.
 */
#include "ui/numeric_filters.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ui {
namespace {

// Code points of UTF-8 text with their byte offsets (malformed bytes count one each).
struct Chars {
  // Holds one element more than cps, so the bytes of characters from to to - 1 lie between
  // offsets[from] and offsets[to], even for the last character.
  std::vector<size_t> offsets;  // start of each character, plus the end
  std::vector<char32_t> cps;
};

Chars Split(const std::string& s) {
  Chars c;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    char32_t cp = b;
    if (b >= 0xC0 && b < 0xE0) len = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0) len = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF8) len = 4, cp = b & 0x07;
    // A sequence cut off by the end of the string counts as one malformed byte; this also keeps
    // the loop below from reading past the end.
    if (i + len > s.size()) len = 1, cp = b;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) {
        // Only the lead byte is given up, so the byte that broke the sequence is examined again as
        // a character of its own: C3 41 becomes one malformed character and then 'A'.
        len = 1;
        cp = b;
        break;
      }
      cp = (cp << 6) | (t & 0x3F);
    }
    c.offsets.push_back(i);
    // Malformed bytes become U+FFFD, which Allowed rejects like everything else outside ASCII, so
    // the filters remove them one by one.
    c.cps.push_back(len == 1 && b >= 0x80 ? char32_t(0xFFFD) : cp);
    i += len;
  }
  c.offsets.push_back(s.size());
  return c;
}

bool Allowed(char32_t cp, int count, const char* allowed) {
  if (!allowed || cp >= 0x80) return false;
  for (int i = 0; i < count; ++i)
    if (static_cast<unsigned char>(allowed[i]) == cp) return true;
  return false;
}

// Erases characters from (inclusive) to to (exclusive). A to that is negative or too large means
// the end of the text, and a range reaching the end is reported with to = -1. An empty range
// changes nothing and leaves removed as it was.
void Remove(std::string& text, const Chars& c, int from, int to, CharRange* removed) {
  const int n = static_cast<int>(c.cps.size());
  if (to < 0 || to > n) to = n;
  if (from >= to) return;
  text.erase(c.offsets[from], c.offsets[to] - c.offsets[from]);
  if (removed) *removed = CharRange{from, to == n ? -1 : to};
}

size_t SkipBlanks(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                          s[i] == '\v' || s[i] == '\f'))
    ++i;
  return i;
}

}  // namespace

double ParseDecimal(const std::string& text) {
  size_t i = SkipBlanks(text);
  // from_chars does not accept a leading '+', so it is skipped here. Before a '-' it stays, which
  // makes "+-5" read as 0 and not as -5.
  if (i < text.size() && text[i] == '+' && !(i + 1 < text.size() && text[i + 1] == '-')) ++i;
  // Only the plain decimal form: digits, one point, digits, an optional exponent.
  size_t j = i;
  if (j < text.size() && text[j] == '-') ++j;
  size_t digits = 0;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++digits;
  if (j < text.size() && text[j] == '.') {
    ++j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++digits;
  }
  if (digits == 0) return 0.0;
  // The exponent counts only if at least one digit follows it, so "1e" and "1e+", as met halfway
  // through typing, read as 1.
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    size_t k = j + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < text.size() && text[k] >= '0' && text[k] <= '9') {
      while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
      j = k;
    }
  }
  double v = 0.0;
  // The scan above limits what from_chars sees; on its own it would also accept words such as
  // "inf" and "nan".
  auto r = std::from_chars(text.data() + i, text.data() + j, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    const bool neg = text[i] == '-';
    // Too large: infinity; too small: zero.
    size_t e = text.find_first_of("eE", i);
    bool big = e == std::string::npos || e >= j || text[e + 1] != '-';
    return big ? (neg ? -HUGE_VAL : HUGE_VAL) : (neg ? -0.0 : 0.0);
  }
  return r.ec == std::errc() ? v : 0.0;
}

int ParseInteger(const std::string& text) {
  size_t i = SkipBlanks(text);
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  long long v = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    any = true;
    // Once v has passed the int range it stops growing, so any number of digits fits in 64 bits.
    // 99999999999 stops at 9999999999 and is then clamped to 2147483647.
    if (v <= std::numeric_limits<int>::max() + 1LL) v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (!any) return 0;
  if (neg) v = -v;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int FilterFloatText(std::string& text, float* value, int allowedCount, const char* allowed,
                    int maxDecimals, CharRange* removed) {
  if (removed) *removed = CharRange{};
  // Taken before anything is removed: "12a3" gives 12 and becomes "123", and only the next call
  // gives 123.
  if (value) *value = static_cast<float>(ParseDecimal(text));
  const Chars c = Split(text);
  const int n = static_cast<int>(c.cps.size());
  bool point = false, minus = false;
  int pointAt = -1;
  for (int i = 0; i < n; ++i) {
    const char32_t ch = c.cps[i];
    if (!Allowed(ch, allowedCount, allowed) || (ch == '.' && point) || (ch == '-' && minus) ||
        (ch == '-' && i != 0)) {
      Remove(text, c, i, i + 1, removed);
      return 1;
    }
    if (ch == '.') point = true, pointAt = i;
    if (ch == '-') minus = true;
  }
  // With maxDecimals = 2, "1.2345" has n = 6 and pointAt = 1, so 4 decimals; the text is cut from
  // character 4 on and "1.23" remains. -1 means no limit.
  if (maxDecimals != -1 && pointAt >= 0 && n - pointAt - 1 > maxDecimals)
    Remove(text, c, pointAt + 1 + maxDecimals, -1, removed);
  return 1;
}

int FilterIntText(std::string& text, int* value, int allowedCount, const char* allowed,
                  int maxLength, CharRange* removed) {
  if (removed) *removed = CharRange{};
  if (value) *value = ParseInteger(text);
  const Chars c = Split(text);
  const int n = static_cast<int>(c.cps.size());
  for (int i = 0; i < n; ++i) {
    const char32_t ch = c.cps[i];
    if (!Allowed(ch, allowedCount, allowed) || (ch == '-' && i != 0)) {
      Remove(text, c, i, i + 1, removed);
      return 1;
    }
  }
  // The length is checked only when every character is acceptable, and a leading minus counts
  // towards it.
  if (maxLength != -1 && n > maxLength && maxLength >= 0) Remove(text, c, maxLength, -1, removed);
  return 1;
}

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (decimals < 0) decimals = 0;
  // The largest double has 309 integer digits, which leaves room for the sign, the point and the
  // usual few decimals. If the text does not fit, to_chars reports an error and the result is "0".
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string FormatNumberToWidth(double value, int n, int alignment) {
  if (n < 0) n = 0;
  std::string s = FormatFixed(value, 6);
  const size_t dot = s.find('.');
  // p is the number of characters before the point, a minus sign included. e is how many decimals
  // still fit after the point: 3.14159 in 4 characters has p = 1 and e = 2, is rounded to 3.14,
  // printed as "3.140000" and cut to "3.14".
  const int p = static_cast<int>(dot == std::string::npos ? s.size() : dot);
  int e = 0;
  // Too narrow for the integer part: the number is rounded to the digits that remain, so the cut
  // below does not simply drop them. 12785.6 in 3 characters has e = -2, becomes 12800 and is cut
  // to "128".
  if (n < p) e = n - p;
  else if (n > p + 1) e = n - p - 1;
  if (std::isfinite(value)) {
    double rounded;
    if (e >= 0) {
      const double f = std::pow(10.0, e);
      rounded = std::floor(value * f + 0.5) / f;
    } else {
      const double f = std::pow(10.0, -e);
      rounded = std::floor(value / f + 0.5) * f;
    }
    // Scaling a huge value can overflow; the unrounded text is then kept.
    if (std::isfinite(rounded)) s = FormatFixed(rounded, 6);
  }
  if (static_cast<int>(s.size()) > n) s.resize(n);
  bool back = true;
  while (static_cast<int>(s.size()) < n) {
    if (alignment == 0) s.push_back(' ');
    else if (alignment == 2) s.insert(s.begin(), ' ');
    else {
      // Centring adds blanks alternately, starting at the back, so an odd blank ends up on the
      // right.
      if (back) s.push_back(' ');
      else s.insert(s.begin(), ' ');
      back = !back;
    }
  }
  return s;
}

}  // namespace ui
