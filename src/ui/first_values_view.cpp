/*
 * Renders the raw readings of two analog modules in two forms: HTML tables for viewing and
 * tab-separated lines for a log. Both walk a display index k, which MapChannelIndex turns into the
 * channel number that selects the type byte and the value's place in the module block. The type
 * byte then decides whether a number, dashes or an error mark appears. ViewBody finds both modules
 * in one register image, while LogLine takes separate pointers. LogHeader and LogLine must produce
 * the same columns.
 */
#include "ui/first_values_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/numeric_filters.h"

namespace first_values {

namespace {

constexpr size_t kFirstValues = 28588;  // module 1; module 2 follows
constexpr size_t kPhysChannels = 192;   // module m's 32 type bytes at 192 + 32 (m - 1)

// Copying avoids an unaligned read through a cast pointer; the bytes must already be in the host's
// order.
float FloatAt(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
uint32_t U32At(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The float of an input channel (0-15, 24-31).
float InputValue(const uint8_t* module, int c) {
  // Channels 0 to 15 fill bytes 0 to 63, and 24 to 31 start at 192. The frequency groups lie
  // between them, so channels 16 to 23 must not come here: 16 would read offset 160, inside a
  // group.
  if (c < 8) return FloatAt(module + 4 * c);
  if (c < 16) return FloatAt(module + 32 + 4 * (c - 8));
  return FloatAt(module + 192 + 4 * (c - 24));
}
// Eight 16-byte groups for channels 16 to 23, ending at 192: the frequency at 0, the count at 4,
// then the Fм and Fв values at 8 and 12.
const uint8_t* Group(const uint8_t* module, int c) { return module + 64 + 16 * (c - 16); }

// Display indices 24 to 31 map to channels 16 to 23, the ones Group accepts.
bool IsFrequency(int k) { return k >= 24; }
// The table that display index k belongs to: 0 inputs I, 1 inputs i, 2 frequencies.
int TableOf(int k) { return k < 16 ? 0 : (k < 24 ? 1 : 2); }
int TypeAt(const uint8_t* types, int k) { return types[MapChannelIndex(k)]; }

// The log writes decimal commas; the HTML view leaves numbers as formatted.
std::string Commas(std::string s) {
  for (char& ch : s)
    if (ch == '.') ch = ',';
  return s;
}

std::string Unsigned(uint32_t v) { return std::to_string(v); }

const char kTh[] = "<TH align=center valign=middle><FONT face=\"Courier New CYR\" size=2>";
const char kThEnd[] = "</FONT></TH>";
const char kTdEnd[] = "</NOBR></FONT></TD>\r\n";

std::string HeaderCell(const std::string& text, int span) {
  std::string th = kTh;
  // Position 4 is just past the tag name and its space, so the attribute lands before the existing
  // ones; an edit to the start of kTh must keep this true.
  if (span > 0) th.insert(4, "colspan=" + std::to_string(span) + " ");
  return th + text + kThEnd;
}

std::string ValueCell(const std::string& text, bool wide) {
  return std::string("<TD ") + (wide ? "colspan=2 " : "") +
         "align=center valign=middle><FONT face=\"Courier New CYR\" size=2><NOBR>" + text + kTdEnd;
}

std::string Table(const std::string& rows) {
  return "<P>\r\n<TABLE cellSpacing=0 cellPadding=3 border=1>\r\n" + rows + "</TABLE>\r\n</P>\r\n";
}

std::string Row(const std::string& cells) { return "<TR>" + cells + "</TR>\r\n"; }

// The value cell of display index k, or nothing where a wide neighbour spans it.
std::string ViewCell(const uint8_t* module, const uint8_t* types, int k) {
  // Type 255 is tested before the frequency branch, so it shows the struck D for any input, where
  // LogEntry writes error.
  const int type = TypeAt(types, k);
  const int c = MapChannelIndex(k);
  // <S>, not <STRIKE>: the rich-text view draws only the former struck through.
  if (type == 255) return ValueCell("<B><I><S>D</S></I></B>", false);
  if (IsFrequency(k)) {
    // Any other type gets dashes here, while the log tells 0 from the rest.
    if (type != 4) return ValueCell("---", false);
    const uint8_t* g = Group(module, c);
    return ValueCell("F=" + FormatValue(FloatAt(g), 7) + "<BR>" + "Fм=" + FormatValue(FloatAt(g + 8), 7) + "<BR>" +
                         "Fв=" + FormatValue(FloatAt(g + 12), 7) + "<BR>" + "N=" + Unsigned(U32At(g + 4)),
                     false);
  }
  // Stops a pair from crossing tables: at k = 15 the neighbour 16 belongs to the next table, so a
  // 2 there stays one column wide even if a 3 follows.
  auto sameTable = [&](int j) { return j >= 0 && j < 24 && TableOf(j) == TableOf(k); };
  switch (type) {
    case 0: return ValueCell("---", false);
    case 1: return ValueCell(FormatValue(InputValue(module, c), 6), false);
    case 2: {
      // Two columns wide only over the 3 that follows it.
      const bool wide = sameTable(k + 1) && TypeAt(types, k + 1) == 3;
      // One double cell stands for the 2 and the 3 after it. This test and the one under case 3
      // must agree, or the row would hold too many or too few columns.
      return ValueCell(FormatValue(InputValue(module, c), 7), wide);
    }
    case 3:
      // Spanned by the 2 before it; a 3 without one keeps its own cell.
      if (sameTable(k - 1) && TypeAt(types, k - 1) == 2) return std::string();
      return ValueCell("---", false);
    default: return ValueCell("<B><I><S>Error</S></I></B>", false);
  }
}

std::string Two(int v, int digits = 2) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.*d", digits, v);
  return buf;
}

}  // namespace

// Display 0 to 7 are channels 24 to 31, 8 to 23 are 0 to 15, and 24 to 31 are 16 to 23. An index
// outside the range gives channel 0, which keeps the type lookup inside its table.
int MapChannelIndex(int k) {
  if (k >= 0 && k < 8) return k + 24;
  if (k >= 8 && k < 32) return k - 8;
  return 0;
}

std::string FormatValue(double value, int width) {
  // Infinities and NaN skip the digit count and keep the given width.
  if (std::isfinite(value)) {
    // Integer digits (and sign) of the value rounded to a whole number.
    const double whole = std::floor(std::fabs(value) + 0.5);
    // For -12345678.4 at width 7, whole is 12345678, so 8 digits plus the sign widen the result to
    // 9.
    int digits = 1;
    for (double d = whole; d >= 10.0 && digits < 400; d /= 10.0) ++digits;
    // A value such as -0.3 rounds to 0 and counts no sign.
    if (value < 0 && whole != 0) ++digits;
    if (digits > width) width = digits;
  }
  return ui::FormatNumberToWidth(value, width, 0);
}

// A frequency index yields four tab-joined fields in every case, dashes and errors included, so
// later columns stay under their headings.
std::string LogEntry(const uint8_t* module, const uint8_t* types, int k) {
  const int type = TypeAt(types, k);
  const int c = MapChannelIndex(k);
  if (IsFrequency(k)) {
    auto four = [](const char* s) { return std::string(s) + "\t" + s + "\t" + s + "\t" + s; };
    if (type == 0) return four("---");
    if (type != 4) return four("error");
    const uint8_t* g = Group(module, c);
    // The count sits second in the group but goes last here, to match the order of the header.
    return Commas(FormatValue(FloatAt(g), 7) + "\t" + FormatValue(FloatAt(g + 8), 7) + "\t" +
                  FormatValue(FloatAt(g + 12), 7) + "\t" + Unsigned(U32At(g + 4)));
  }
  switch (type) {
    case 0:
    // The log has no spanned cells, so a 3 keeps its own column.
    case 3: return "---";
    case 1: return Commas(FormatValue(InputValue(module, c), 6));
    case 2: return Commas(FormatValue(InputValue(module, c), 7));
    default: return "error";
  }
}

std::string LogHeader() {
  std::string h = "Первичные значения\t\r\nДата/Время\t";
  // Per module 16 + 8 + 8 * 4 = 56 named columns and five empty ones; LogLine has to emit the same
  // 61.
  for (int m = 0; m < 2; ++m) {
    for (int i = 1; i <= 16; ++i) h += "I" + std::to_string(i) + "\t";
    for (int i = 1; i <= 8; ++i) h += "i" + std::to_string(i) + "\t";
    for (int i = 1; i <= 8; ++i) {
      const std::string n = std::to_string(i);
      h += "F" + n + "\tF" + n + " мг.\tF" + n + " вирт.\tN" + n + "\t";
    }
    h += "\t\t\t\t\t";
  }
  return h + "\r\n";
}

std::string LogLine(const platform::LocalTime& t, const uint8_t* module1, const uint8_t* types1,
                    const uint8_t* module2, const uint8_t* types2) {
  // Gives a first column such as 05\03\2024 14\07\09_012.
  std::string line = Two(t.day) + "\\" + Two(t.month) + "\\" + Two(t.year, 4) + " " + Two(t.hour) + "\\" +
                     Two(t.minute) + "\\" + Two(t.second) + "_" + Two(t.millisecond, 3) + "\t";
  const uint8_t* modules[2] = {module1, module2};
  const uint8_t* types[2] = {types1, types2};
  for (int m = 0; m < 2; ++m) {
    for (int k = 0; k < kChannels; ++k) line += LogEntry(modules[m], types[m], k) + "\t";
    line += "\t\t\t\t\t";
  }
  return line + "\r\n";
}

std::string BuildModuleTable(const uint8_t* module, const uint8_t* types) {
  std::string out =
      "<PRE><STRONG><FONT size=3>Первичные величины (токи, сопротивления, частоты, N импульсов)</FONT></STRONG></PRE>"
      "\r\n";
  // Covers from up to but not including to. The second of a wide pair adds an empty string, so
  // fewer cells can still fill the row.
  auto values = [&](int from, int to) {
    std::string cells;
    for (int k = from; k < to; ++k) cells += ViewCell(module, types, k);
    return Row(cells);
  };
  {
    std::string x, r, names;
    for (int i = 1; i <= 8; ++i) {
      x += HeaderCell("X" + std::to_string(i), 2);
      r += HeaderCell("R" + std::to_string(i), 2);
    }
    for (int i = 1; i <= 16; ++i) names += HeaderCell("I" + std::to_string(i) + (i < 10 ? " " : ""), 0);
    // Sixteen columns throughout: the title spans them all, the X and R cells two each and the
    // names one, matching indices 0 to 15.
    out += Table(Row(HeaderCell("Высокоточные входы I(мА)/R(Ом)", 16)) + Row(x) + Row(r) + Row(names) +
                 values(0, 16));
  }
  {
    std::string x, names;
    for (const char* n : {"X9 ", "X10", "X11", "X12"}) x += HeaderCell(n, 2);
    for (int i = 1; i <= 8; ++i) names += HeaderCell("i" + std::to_string(i) + " ", 0);
    out += Table(Row(HeaderCell("Низкоточные входы i(мА)", 8)) + Row(x) + Row(names) + values(16, 24));
  }
  {
    std::string names;
    for (int i = 1; i <= 8; ++i) names += HeaderCell("F" + std::to_string(i), 0);
    out += Table(Row(HeaderCell("F(Гц)/N(имп.)", 8)) + Row(names) + values(24, 32));
  }
  return out;
}

std::string ViewBody(const uint8_t* reg) {
  std::string out;
  for (int m = 1; m <= 2; ++m) {
    out += "<PRE><STRONG><FONT size=3><U>АНАЛОГОВЫЙ МОДУЛЬ №" + std::to_string(m) +
           ":</U></FONT></STRONG></PRE>";
    // Module numbers start at 1, hence m - 1: the type bytes lie at 192 and 224, the values at
    // 28588 and one block size later.
    out += BuildModuleTable(reg + kFirstValues + kModuleBlockSize * static_cast<size_t>(m - 1),
                            reg + kPhysChannels + 32 * static_cast<size_t>(m - 1));
  }
  return out;
}

}  // namespace first_values
