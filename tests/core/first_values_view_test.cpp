// The primary values as the view and the log show them: channel order, widths and the
// column rules of the channel types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/first_values_view.h"

namespace {

using first_values::FormatValue;
using first_values::MapChannelIndex;

// Yields one field more than there are separators, so empty fields count: "a\tb\t" gives "a", "b"
// and "". The column checks below depend on this, because blank log columns are just consecutive
// tabs.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// The search resumes one character after each hit, so overlapping matches would be counted too.
// The searched text must not be empty, since an empty one is found at each position.
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(FirstValuesView, DisplayIndexesReadTheirModuleChannels) {
  // Within 0 to 31 the expected channel is (index + 24) mod 32: 7 gives 31, 8 gives 0, 24 gives
  // 16. The last two rows lie outside that range and fall back to channel 0, where the bare
  // formula would give 24 for 32.
  const int cases[][2] = {{0, 24}, {7, 31}, {8, 0}, {15, 7}, {16, 8}, {23, 15}, {24, 16}, {31, 23}, {32, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(MapChannelIndex(c[0]), c[1]) << c[0];
}

TEST(FirstValuesView, ValuesKeepTheirWidthAndAreNeverCut) {
  const struct {
    double value;
    // Counts characters including the decimal point, and decimals fill what the whole part leaves:
    // 12.5 at 6 becomes 12.500. It is a minimum, so a carry from rounding may exceed it, as
    // 999999.6 at 6 gives the seven characters 1000000.
    int width;
    const char* text;
  } cases[] = {
      {12.5, 6, "12.500"},     {1.0, 7, "1.00000"},    {999999.6, 6, "1000000"}, {123456.4, 6, "123456"},
      {-99999.7, 6, "-100000"}, {99999.96, 6, "100000"}, {1234567.0, 7, "1234567"}, {12345678.0, 7, "12345678"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.value, c.width), c.text) << c.value;
}

struct ModuleCase {
  const char* name;
  std::vector<std::pair<int, uint8_t>> types;  // display index, type
};

struct Module {
  std::vector<uint8_t> block = std::vector<uint8_t>(224, 0);
  std::vector<uint8_t> types = std::vector<uint8_t>(32, 1);
  void Value(int c, float v) {
    // Takes a module channel, not a display index. Channels 0-15 and 24-31 are 4-byte floats,
    // 16-23 are 16-byte groups: channel 17 starts at 64 + 16 = 80, channel 24 at 192, and the last
    // one ends at 224, the block's size.
    size_t at = c < 8 ? 4 * c : c < 16 ? 32 + 4 * (c - 8) : c < 24 ? 64 + 16 * (c - 16) : 192 + 4 * (c - 24);
    std::memcpy(block.data() + at, &v, 4);
  }
  // Valid for channels 16 to 23 only. The integer sits second in the group, between the first
  // float and the other two, although the log prints it last.
  void Group(int c, float f, uint32_t n, float second, float third) {
    uint8_t* g = block.data() + 64 + 16 * (c - 16);
    std::memcpy(g, &f, 4);
    std::memcpy(g + 4, &n, 4);
    std::memcpy(g + 8, &second, 4);
    std::memcpy(g + 12, &third, 4);
  }
};

// Columns a table's value row takes: its cells, a wide one counting twice.
std::vector<size_t> ValueColumns(const std::string& module) {
  std::vector<size_t> out;
  size_t from = 0;
  while ((from = module.find("<TABLE", from)) != std::string::npos) {
    const size_t to = module.find("</TABLE>", from);
    const std::string t = module.substr(from, to - from);
    // A wide cell matches both patterns and so adds two. The space after TD matters: cells without
    // attributes are not counted.
    out.push_back(Count(t, "<TD ") + Count(t, "<TD colspan=2 "));
    from = to;
  }
  return out;
}

TEST(FirstValuesView, EveryTypeKeepsTheColumnsOfViewAndLog) {
  const ModuleCase cases[] = {
      {"all 1", {}},
      {"2 over 3", {{0, 2}, {1, 3}}},
      {"2 without 3", {{0, 2}, {1, 1}}},
      {"lone 3", {{4, 3}}},
      {"3 after a 1", {{5, 1}, {6, 3}}},
      {"2 at a table's end, 3 in the next", {{15, 2}, {16, 3}}},
      {"D and other", {{2, 255}, {3, 7}, {17, 4}}},
      {"frequencies of every type", {{24, 0}, {25, 1}, {26, 2}, {27, 3}, {28, 4}, {29, 255}, {30, 9}, {31, 4}}},
      {"all 0", {}},
  };
  const std::string header = Split(first_values::LogHeader(), '\n')[1];
  const size_t headerFields = Split(header.substr(0, header.size() - 1), '\t').size();
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Module m;
    // Recognised by its name, so renaming the case would drop the fill. The fill has to come
    // first, because the next two loops overwrite parts of it.
    if (std::string(c.name) == "all 0") std::fill(m.types.begin(), m.types.end(), 0);
    // Display indexes 24 to 31 get type 4 as their base in each case; the case's own entries
    // follow and win.
    for (int k = 24; k < 32; ++k) m.types[MapChannelIndex(k)] = 4;
    for (auto [k, t] : c.types) m.types[MapChannelIndex(k)] = t;
    const std::string table = first_values::BuildModuleTable(m.block.data(), m.types.data());
    EXPECT_EQ(ValueColumns(table), (std::vector<size_t>{16, 8, 8}));
    platform::LocalTime t;
    const std::string line = first_values::LogLine(t, m.block.data(), m.types.data(), m.block.data(), m.types.data());
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(Split(line.substr(0, line.size() - 2), '\t').size(), headerFields);
  }
}

TEST(FirstValuesView, EntriesOfEachType) {
  Module m;
  for (int k = 24; k < 32; ++k) m.types[MapChannelIndex(k)] = 4;
  const struct {
    int k;
    uint8_t type;
    float value;
    const char* log;
    const char* view;  // a text the view shows for it
  } cases[] = {
      {0, 1, 12.5f, "12,500", "<NOBR>12.500</NOBR>"},
      {1, 2, 3.25f, "3,25000", "<TD align=center valign=middle><FONT face=\"Courier New CYR\" size=2><NOBR>3.25000"},
      {2, 255, 1.0f, "error", "<B><I><S>D</S></I></B>"},
      {3, 6, 1.0f, "error", "<B><I><S>Error</S></I></B>"},
      {4, 3, 1.0f, "---", "<NOBR>---</NOBR>"},
      {5, 0, 1.0f, "---", "<NOBR>---</NOBR>"},
      {6, 1, 999999.6f, "1000000", "<NOBR>1000000</NOBR>"},
      {24, 0, 0.0f, "---\t---\t---\t---", "<NOBR>---</NOBR>"},
      {25, 2, 0.0f, "error\terror\terror\terror", "<NOBR>---</NOBR>"},
      {26, 255, 0.0f, "error\terror\terror\terror", "<B><I><S>D</S></I></B>"},
  };
  // All types go in before the table is built, since how a 2 is shown depends on the entry after
  // it.
  for (const auto& c : cases) {
    m.types[MapChannelIndex(c.k)] = c.type;
    // Entries from 24 on are 16-byte groups, which stay zero here except for 27, filled by Group
    // below.
    if (c.k < 24) m.Value(MapChannelIndex(c.k), c.value);
  }
  m.Group(MapChannelIndex(27), 50.5f, 1234u, 2.0f, 3.5f);
  const std::string view = first_values::BuildModuleTable(m.block.data(), m.types.data());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(first_values::LogEntry(m.block.data(), m.types.data(), c.k), c.log);
    EXPECT_NE(view.find(c.view), std::string::npos) << c.view;
  }
  EXPECT_EQ(first_values::LogEntry(m.block.data(), m.types.data(), 27), "50,5000\t2,00000\t3,50000\t1234");
  EXPECT_NE(view.find("F=50.5000<BR>Fм=2.00000<BR>Fв=3.50000<BR>N=1234"), std::string::npos);
  EXPECT_EQ(Count(view, "<TD colspan=2 "), 0u);  // the 2 at I2 has no 3 after it
}

TEST(FirstValuesView, LogHeaderAndTimeStamp) {
  const std::vector<std::string> lines = Split(first_values::LogHeader(), '\n');
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Первичные значения\t\r");
  EXPECT_EQ(lines[1].rfind("Дата/Время\tI1\tI2\t", 0), 0u);
  EXPECT_NE(lines[1].find("\tI16\ti1\t"), std::string::npos);
  EXPECT_NE(lines[1].find("\tF1\tF1 мг.\tF1 вирт.\tN1\t"), std::string::npos);
  // Six tabs after N8 make five blank columns between the two modules; the same six close the line
  // before its \r.
  EXPECT_NE(lines[1].find("\tN8\t\t\t\t\t\tI1\t"), std::string::npos);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 9), "N8\t\t\t\t\t\t\r");

  platform::LocalTime t;
  t.day = 5;
  t.month = 3;
  t.year = 2014;
  t.hour = 9;
  t.minute = 7;
  t.second = 2;
  t.millisecond = 45;
  std::vector<uint8_t> block(224, 0), types(32, 0);
  const std::string line = first_values::LogLine(t, block.data(), types.data(), block.data(), types.data());
  EXPECT_EQ(line.substr(0, 24), "05\\03\\2014 09\\07\\02_045\t");
}

TEST(FirstValuesView, HeadingsCloseTheirTags) {
  std::vector<uint8_t> image(30140, 0);
  const std::string body = first_values::ViewBody(image.data());
  EXPECT_NE(body.find("<PRE><STRONG><FONT size=3><U>АНАЛОГОВЫЙ МОДУЛЬ №1:</U></FONT></STRONG></PRE>"), std::string::npos);
  EXPECT_NE(body.find("АНАЛОГОВЫЙ МОДУЛЬ №2:"), std::string::npos);
  EXPECT_EQ(Count(body, "<STRONG>"), Count(body, "</STRONG>"));
  // Three tables for each of the two modules.
  EXPECT_EQ(Count(body, "<TABLE"), 6u);
}

}  // namespace
