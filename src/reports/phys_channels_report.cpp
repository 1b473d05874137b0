/*
 * Builds the HTML report of module channels from two inputs that share one numbering: device-list
 * word a and table entry a - 1 describe the same module. BuildPhysChannelsHtml walks the modules,
 * draws a channel table for measuring ones through ChannelTable and ChannelRow, and adds a line of
 * discrete counts when at least one is nonzero. BuildPhysChannelsReport wraps that body in the
 * spreadsheet form.
 */
#include "reports/phys_channels_report.h"

#include <algorithm>
#include <cstring>

#include "ui/report_utils.h"

namespace {

constexpr size_t kAnalogEntrySize = 32;
constexpr size_t kDiscreteEntrySize = 120;
// Analog entries come first, 10 * 32 = 320 bytes, then 10 * 120 = 1200 bytes of discrete entries,
// together the 1520 of kPhysChannelTableSize.
constexpr size_t kDiscreteEntriesOffset = kPhysTableModules * kAnalogEntrySize;
constexpr int kKindMeasuring = 1, kKindInputOutput = 2;
constexpr const char* kFont = "<FONT face=\"Courier New CYR\" size=2>";

uint16_t U16(const uint8_t* p) {
  // Copying avoids an unaligned read; the bytes are taken in the machine's own order.
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

std::string Num(int v) { return std::to_string(v); }

// A header label padded to three characters, as the template writes "X1 " and "X10".
std::string Label(const char* prefix, int n) {
  std::string s = prefix + Num(n);
  while (s.size() < 3) s += ' ';
  return s;
}

void Th(std::string& out, const std::string& attributes, const std::string& text) {
  out += "<TH " + attributes + ">" + kFont + text + "</FONT></TH>\r\n";
}

// Display columns 0 to 15 are I, 16 to 23 are i and 24 to 31 are F.
const char* Prefix(int k) { return k < 16 ? "I" : k < 24 ? "i" : "F"; }

void ChannelCell(std::string& out, const std::string& text, bool wide) {
  out += std::string("<TD ") + (wide ? "colspan=2 " : "") + "align=center valign=middle>" + kFont + "<NOBR>" +
         text + "</NOBR></FONT></TD>\r\n";
}

// The 32 display columns of a measuring module's entry; every row keeps 32 columns: a
// resistance pair spans two only when its second half follows it.
void ChannelRow(std::string& out, const uint8_t* entry) {
  const std::string error = "<B><I><S>Error</S></I></B>";
  out += "<TR>\r\n";
  for (int k = 0; k < kPhysChannelColumns; ++k) {
    const uint8_t type = entry[MapChannelIndex(k)];
    switch (type) {
      case 0: ChannelCell(out, "--", false); break;
      case 1:
      case 4: ChannelCell(out, Prefix(k), false); break;
      case 2:
        // If column 0 holds 2 and column 1 holds 3, one double-width cell is written and column 1
        // is skipped. The bound check keeps the last column from looking past the row.
        if (k + 1 < kPhysChannelColumns && entry[MapChannelIndex(k + 1)] == 3) {
          ChannelCell(out, "R", true);
          ++k;
        } else {
          ChannelCell(out, "R", false);
        }
        break;
      case 255: ChannelCell(out, "<B><I><S>D</S></I></B>", false); break;
      default: ChannelCell(out, error, false); break;  // also a second half without its first
    }
  }
  out += "</TR>\r\n";
}

// The heading rows must add up to 32 columns: X1 to X8 take 16, X9 to X16 the other 16. Those last
// eight span two rows, so the R row fills only the first 16.
void ChannelTable(std::string& out, const uint8_t* entry) {
  out += "<P>\r\n<TABLE cellSpacing=0 cellPadding=3 border=1>\r\n<TR>\r\n";
  Th(out, "colspan=16 align=center valign=middle", "Высокоточные каналы R/I");
  Th(out, "colspan=8  align=center valign=middle", "Низкоточные каналы i");
  Th(out, "colspan=8  align=center valign=middle", "Каналы F/N");
  out += "</TR>\r\n<TR>\r\n";
  for (int x = 1; x <= 8; ++x) Th(out, "width=80 colspan=2           align=center valign=middle", Label("X", x));
  for (int x = 9; x <= 12; ++x) Th(out, "width=80 colspan=2 rowspan=2 align=center valign=middle", Label("X", x));
  for (int x = 13; x <= 16; ++x) Th(out, "width=30 colspan=2 rowspan=2 align=center valign=middle", Label("X", x));
  out += "</TR>\r\n<TR>\r\n";
  for (int r = 1; r <= 8; ++r) Th(out, "width=80 colspan=2 align=center valign=middle", "R" + Num(r));
  out += "</TR>\r\n<TR>\r\n";
  for (int i = 1; i <= 16; ++i) Th(out, "align=center valign=middle", Label("I", i));
  for (int i = 1; i <= 8; ++i) Th(out, "align=center valign=middle", Label("i", i));
  for (int i = 1; i <= 8; ++i) Th(out, "align=center valign=middle", Label("F", i));
  out += "</TR>\r\n";
  ChannelRow(out, entry);
  out += "</TABLE>\r\n</P>\r\n";
}

}  // namespace

int MapChannelIndex(int k) {
  // Columns 0 to 7 read channels 24 to 31, and the rest shift down by 8: column 8 reads channel 0,
  // column 31 channel 23.
  if (k >= 0 && k <= 7) return k + 24;
  if (k >= 8 && k <= 31) return k - 8;
  return 0;
}

std::string BuildPhysChannelsHtml(int modules, const uint16_t words[64], const uint8_t table[kPhysChannelTableSize]) {
  // The table holds ten modules, the list 63 addresses after the controller's own.
  const int count = std::clamp(modules, 0, kPhysTableModules);
  std::string out =
      "<PRE><STRONG><FONT size=3><U>Конфигурация каналов зарегистрированных модулей</U></FONT></STRONG></PRE>\r\n";
  for (int a = 1; a <= count; ++a) {
    // The low four bits hold the kind; modules of other kinds are left out of the report.
    const int kind = words[a] & 0x0F;
    if (kind != kKindMeasuring && kind != kKindInputOutput) continue;
    out += std::string("<P>") + kFont + "<U>Модуль №" + Num(a) + "</U></FONT></P>\r\n";
    if (kind == kKindMeasuring) ChannelTable(out, table + (a - 1) * kAnalogEntrySize);
    // For module 3 the analog entry starts at byte 64 and the discrete one at 320 + 240 = 560.
    const uint8_t* discrete = table + kDiscreteEntriesOffset + (a - 1) * kDiscreteEntrySize;
    const int outputs = U16(discrete + 36), inputs = U16(discrete + 38), pwm = U16(discrete + 40);
    if (outputs || inputs || pwm)
      out += std::string("<P>") + kFont + "Кол-во дискретных входов: " + Num(inputs) +
             "; Кол-во дискретных выходов: " + Num(outputs) + "; Кол-во выходов ШИМ: " + Num(pwm) + ".</FONT></P>\r\n";
  }
  return out;
}

std::string BuildPhysChannelsReport(int modules, const uint16_t words[64],
                                    const uint8_t table[kPhysChannelTableSize]) {
  std::string out;
  MakeExcelHtml(BuildPhysChannelsHtml(modules, words, table), out, 0, "100");
  return out;
}
