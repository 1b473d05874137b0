// The settings report and the physical-channel report as HTML from crafted images, and
// the report files they are written to.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/measuring_channels.h"
#include "device/regulator_records.h"
#include "platform/text1251.h"
#include "reports/config_report.h"
#include "reports/html_text.h"
#include "reports/phys_channels_report.h"
#include "support/message_recorder.h"
#include "support/report_image.h"
#include "support/temp_dir.h"
#include "ui/report_utils.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::ReportImage;
using testing_support::TempDir;

// Binary mode keeps the CR LF pairs that later checks compare byte for byte. A file that cannot be
// opened gives an empty string, since the stream iterator then equals the end iterator at once.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Row {
  std::vector<std::string> cells;  // texts of the <TD> / <TH> cells
  int columns = 0;                 // with every colspan counted
  int rowspans = 0;                // cells that reach into the next row
};

// The rows of the first table after `title`.
std::vector<Row> Rows(const std::string& html, const std::string& title) {
  const size_t start = html.find(title);
  // A missing title cannot be asserted here, because the ASSERT macros need a void function. The
  // failure is recorded, and the substr call below then throws std::out_of_range, which also ends
  // the calling test.
  EXPECT_NE(start, std::string::npos) << title;
  const size_t end = html.find("</TABLE>", start);
  const std::string table = html.substr(start, end - start);
  std::vector<Row> rows;
  // Group 2 takes the attributes and group 3 the text. Markup inside a cell stays in its text, but
  // a dot matches no line break, so a cell whose text held one would be passed over.
  const std::regex cell("<(TD|TH)([^>]*)>(.*?)</(TD|TH)>");
  const std::regex colspan("colspan=(\\d+)");
  size_t pos = 0;
  // The search resumes at the closing tag of the row just read. Should that tag be absent, stop is
  // npos, the next find fails and the loop ends.
  while ((pos = table.find("<TR>", pos)) != std::string::npos) {
    const size_t stop = table.find("</TR>", pos);
    const std::string text = table.substr(pos, stop - pos);
    Row row;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), cell); it != std::sregex_iterator(); ++it) {
      const std::string attributes = (*it)[2];
      std::smatch m;
      row.columns += std::regex_search(attributes, m, colspan) ? std::stoi(m[1]) : 1;
      if (attributes.find("rowspan=2") != std::string::npos) ++row.rowspans;
      row.cells.push_back((*it)[3]);
    }
    rows.push_back(row);
    pos = stop;
  }
  return rows;
}

TEST(SettingsReport, EveryRowKeepsItsColumnsAndEveryCellItsText) {
  // A locale with a decimal comma must not reach the numbers.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // setlocale may overwrite the string it returned, so the name is copied before the loop below
  // calls it again.
  const std::string saved = previous ? previous : "C";
  // setlocale returns null and changes nothing for a locale that is not installed. With none of
  // the four present, the tables are built in the locale already set.
  for (const char* l : {"de_DE.UTF-8", "ru_RU.UTF-8", "de_DE", "ru_RU"})
    if (std::setlocale(LC_ALL, l)) break;
  ReportImage img;
  const CConfigReportWriter writer;
  const std::string analog = writer.AnalogTable(img.b());
  const std::string regulators = writer.RegulatorTable(img.b());
  // Restored before the first ASSERT, because an ASSERT that fails returns at once and would leave
  // the changed locale to the tests that follow.
  std::setlocale(LC_ALL, saved.c_str());

  const std::vector<Row> a = Rows(analog, "Настройки аналоговых датчиков");
  ASSERT_EQ(a.size(), 2u + 8u);
  EXPECT_EQ(a[0].columns, kAnalogReportColumns);
  // Header cells with rowspan=2 also fill a column of the second row, which therefore has fewer
  // cells of its own. The sum relies on each such cell being one column wide.
  EXPECT_EQ(a[1].columns + a[0].rowspans, kAnalogReportColumns);
  for (size_t i = 2; i < a.size(); ++i) EXPECT_EQ(a[i].columns, kAnalogReportColumns) << i;

  struct Expect {
    // An index into the parsed rows, headers counted, and not the parameter number: row 2 shows
    // parameter 1, and row 9 shows parameter 10 because 8 and 9 have no row.
    size_t row;
    std::vector<std::string> cells;  // №, name, module, channel, socket, sensor, units, min, max
  } expected[] = {
      {2, {"1", "T&lt;1&amp;", "1", "R2(I3,4)", "&nbsp;", "100П a=0.00391 (W=1.391)", "°C&lt;b&gt;", "&nbsp;", "&nbsp;"}},
      {3, {"2", "Параметр 2", "1", "I6", "&nbsp;", "0-20 mA", "", "-50.000", "150.000"}},
      {4, {"3", "Параметр 3", "2", "I7", "&nbsp;", "4-20 mA", "", "0.000", "1.600"}},
      {5, {"4", "Параметр 4", "2", "I8", "&nbsp;", "0-20 mA", "", "0.000", "250.000"}},
      {6, {"5", "Параметр 5", "2", "F2", "&nbsp;", "Имп. датчик", "", "1.500", "99.250"}},
      {7, {"6", "Параметр 6", "ош.", "ош.", "&nbsp;", "ош.", "", "&nbsp;", "&nbsp;"}},
      {8, {"7", "Параметр 7", "ош.", "ош.", "&nbsp;", "ош.", "", "&nbsp;", "&nbsp;"}},
      {9, {"10", "Параметр 10", "2", "I6", "&nbsp;", "0-20 mA", "", "-1.000", "1.000"}},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.row);
    ASSERT_GE(a[e.row].cells.size(), e.cells.size());
    for (size_t c = 0; c < e.cells.size(); ++c) EXPECT_EQ(a[e.row].cells[c], e.cells[c]) << c;
  }
  // Limits, confirmation times, filter time and delta of the first parameter.
  EXPECT_EQ(std::vector<std::string>(a[2].cells.begin() + 9, a[2].cells.end()),
            (std::vector<std::string>{"95.500", "90.000", "10.000", "5.125", "2.5", "0.7", "1.500", "0.250"}));

  const std::vector<Row> r = Rows(regulators, "Настройки регуляторов");
  ASSERT_EQ(r.size(), 2u + 5u);
  EXPECT_EQ(r[0].columns, kRegulatorReportColumns);
  EXPECT_EQ(r[1].columns + r[0].rowspans, kRegulatorReportColumns);
  for (size_t i = 2; i < r.size(); ++i) EXPECT_EQ(r[i].columns, kRegulatorReportColumns) << i;
  const std::vector<std::string> first = {
      "1", "R&amp;&lt;&gt;", "2", "-",                                       // №, name, module, number
      "-", "6", "-", "-", "-", "-", "-", "-", "-", "-", "-", "36",           // inputs, outputs
      "T&lt;1&amp;", "---", "---", "---", "60.0", "24.0", "3.0", "4.5",     // parameters, times
      "З", "e", "да", "20.500/18.250", "1.250/0.500",                        // positions, set-point, zone
      "1.1", "2.2", "3.3", "4.4", "-3.500", "77.000", "---", "---"};
  EXPECT_EQ(r[2].cells, first);
  // Takes cells 29 to 32, where the first row has 1.1 to 4.4, after 4 + 12 + 8 + 5 = 29 earlier
  // cells. The row needs at least 33 cells for the iterators to be valid.
  auto tail = [&](size_t row) { return std::vector<std::string>(r[row].cells.begin() + 29, r[row].cells.begin() + 33); };
  EXPECT_EQ(tail(3), (std::vector<std::string>{"12.3", "1.500/4.500", "2.500/5.500", "3.500/6.500"}));
  EXPECT_EQ(tail(4), (std::vector<std::string>{"1.0", "2.0", "3.0", "---"}));
  EXPECT_EQ(tail(5), (std::vector<std::string>{"---", "---", "---", "---"}));
  EXPECT_EQ(tail(6), (std::vector<std::string>{"---", "---", "---", "---"}));
  EXPECT_EQ(r[2].cells[0], "1");
  EXPECT_EQ(r[4].cells[0], "4");  // slot order, the free slot 3 left out
  // No decimal comma anywhere.
  EXPECT_FALSE(std::regex_search(analog + regulators, std::regex("\\d,\\d\\d\\d<")));
}

TEST(SettingsReport, AnEmptyImageGivesBothHeadersAndNoRow) {
  ConfigImage image{};
  InitImage(Bytes(image));
  const CConfigReportWriter writer;
  // With nothing in use the two header rows remain, the same 2u that the row counts of the
  // previous test start from.
  EXPECT_EQ(Rows(writer.AnalogTable(Bytes(image)), "Настройки аналоговых датчиков").size(), 2u);
  EXPECT_EQ(Rows(writer.RegulatorTable(Bytes(image)), "Настройки регуляторов").size(), 2u);
}

TEST(SettingsReport, TheFileHoldsTemplateStylesBodyAndPageBreakIn1251) {
  TempDir dir;
  MessageRecorder boxes;
  ReportImage img;
  ASSERT_TRUE(WriteSettingsReport(img.b(), dir.File("body.tmp"), dir.File("report.htm")));
  // The files hold windows-1251 bytes while the Cyrillic literals here are UTF-8, so the text is
  // converted before any search.
  const std::string report = text1251::ToUtf8(ReadAll(dir.File("report.htm")));
  const std::string body = text1251::ToUtf8(ReadAll(dir.File("body.tmp")));
  EXPECT_NE(report.find("charset=windows-1251"), std::string::npos);
  EXPECT_NE(report.find("mso-page-orientation:landscape;"), std::string::npos);
  EXPECT_NE(report.find("table td {border: solid 1px black; font-size: 8pt; font-family: 'Courier New CYR'; "
                        "text-align: left; white-space: nowrap;}"),
            std::string::npos);
  EXPECT_NE(report.find("table th.vert {line-height: 8pt;writing-mode : tb-rl;vertical-align: middle;}"),
            std::string::npos);
  const size_t analog = report.find("Настройки аналоговых датчиков");
  const size_t pageBreak = report.find("<P STYLE=\"PAGE-BREAK-AFTER: always\"><BR><BR></P>\r\n");
  const size_t regulators = report.find("Настройки регуляторов");
  EXPECT_LT(analog, pageBreak);
  EXPECT_LT(pageBreak, regulators);
  EXPECT_NE(report.find(body), std::string::npos);
  // 2 + 7 + 2 + 7 = 18 characters, so the closing tags must be the very end, with no line break
  // after them.
  EXPECT_EQ(report.substr(report.size() - 18), "\r\n</BODY>\r\n</HTML>");
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(SettingsReportFileName("РМ-740(ГЛВ)"), "Настройки_РМ-740(ГЛВ)");
}

TEST(SettingsReport, AFailedWriteIsReportedAndNotDone) {
  // /dev/full opens normally but fails every write with a no-space error, which provokes a write
  // failure without filling a disk. Systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  ReportImage img;
  struct Case {
    std::string body, report;
  } cases[] = {
      {"/dev/full", dir.File("r1.htm")},           // the body cannot be written
      {dir.File("b2.tmp"), "/dev/full"},           // the report cannot be written
      {dir.File("b3.tmp"), dir.File("no/r3.htm")},  // the report cannot be made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body + " " + c.report);
    MessageRecorder boxes;
    EXPECT_FALSE(WriteSettingsReport(img.b(), c.body, c.report));
    EXPECT_GE(boxes.Count(), 1u);
  }
}

TEST(ReportFiles, ReplacingWritesANewFileAndRenamesItOverTheOld) {
  TempDir dir;
  MessageRecorder boxes;
  const std::string path = dir.File("saved.htm");
  { std::ofstream(path) << "an older and much longer report"; }
  // The new text is far shorter than the old, so bytes of the old report would still show if the
  // file were overwritten without being cut to length.
  ASSERT_TRUE(WriteFileReplacing(path, "new"));
  EXPECT_EQ(ReadAll(path), "new");
  ASSERT_TRUE(CopyFileReplacing(path, dir.File("copy.htm")));
  EXPECT_EQ(ReadAll(dir.File("copy.htm")), "new");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    // rfind with position 0 looks at the start of the name only. A temporary file left behind
    // under this prefix would be found here, and would also raise the count above two.
    EXPECT_EQ(e.path().filename().string().rfind(".report-", 0), std::string::npos) << e.path();
  }
  EXPECT_EQ(files, 2);
  EXPECT_EQ(boxes.Count(), 0u);
  // A folder that does not exist and a source that does not: reported, nothing made.
  EXPECT_FALSE(WriteFileReplacing(dir.File("none/x.htm"), "x"));
  EXPECT_FALSE(CopyFileReplacing(dir.File("missing.htm"), path));
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(boxes.Count(), 2u);
}

TEST(ReportText, EscapesMarkupAndPrintsNumbersWithAPoint) {
  EXPECT_EQ(reports::HtmlEscape("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  EXPECT_EQ(reports::Fixed(-1.25, 3), "-1.250");
  EXPECT_EQ(reports::Fixed(2.5, 1), "2.5");
}

// ---- the physical-channel report ----

struct PhysTable {
  uint16_t words[64] = {};
  // Two areas are used here: 32 bytes per module from offset 0 and 120 bytes per module from
  // offset 320, so the first has room for 320 / 32 = 10 modules.
  uint8_t table[kPhysChannelTableSize] = {};
  // Modules count from 1: module 2 starts at 320 + 120 = 440, so its outputs land at 476, its
  // inputs at 478 and its pwm at 480. memcpy avoids a 16-bit store through a byte pointer, which
  // need not be aligned.
  void Counts(int module, uint16_t outputs, uint16_t inputs, uint16_t pwm) {
    uint8_t* e = table + 320 + (module - 1) * 120;
    std::memcpy(e + 36, &outputs, 2);
    std::memcpy(e + 38, &inputs, 2);
    std::memcpy(e + 40, &pwm, 2);
  }
  uint8_t* Analog(int module) { return table + (module - 1) * 32; }
};

TEST(PhysChannelsReport, TablesPerMeasuringModuleCountLinesAndThirtyTwoColumns) {
  PhysTable t;
  t.words[0] = 1;  // the controller itself is not listed
  t.words[1] = 1;
  t.words[2] = 2;
  t.words[4] = 0x0031;  // kind 1 in bits 0-3
  t.words[11] = 1;      // beyond the table
  uint8_t* m1 = t.Analog(1);
  // These bytes are indexed by module channel, while the comments name the display column. Columns
  // 0 to 7 show channels 24 to 31, and column k from 8 on shows channel k - 8, so byte 0 appears
  // in column 8.
  m1[24] = 1;    // column 0 (I1)
  m1[0] = 2;     // columns 8 and 9: a resistance pair
  m1[1] = 3;
  m1[2] = 255;   // column 10
  m1[3] = 9;     // column 11
  m1[4] = 3;     // column 12: a second half without its first
  m1[16] = 1;    // column 24 (F1)
  m1[10] = 4;    // column 18 (i3)
  t.Counts(1, 4, 8, 2);
  t.Counts(2, 3, 5, 0);
  // The count of 64 reaches past module 11, so its absence below comes from the limit of the table
  // and not from the count.
  const std::string html = BuildPhysChannelsHtml(64, t.words, t.table);

  for (const char* h : {"Модуль №1</U>", "Модуль №2</U>", "Модуль №4</U>"})
    EXPECT_NE(html.find(h), std::string::npos) << h;
  for (const char* h : {"Модуль №0", "Модуль №3", "Модуль №11"}) EXPECT_EQ(html.find(h), std::string::npos) << h;
  // Tables for the two measuring modules only.
  size_t tables = 0;
  for (size_t p = 0; (p = html.find("<TABLE cellSpacing=0 cellPadding=3 border=1>", p)) != std::string::npos; ++p)
    ++tables;
  EXPECT_EQ(tables, 2u);
  EXPECT_NE(html.find("Кол-во дискретных входов: 8; Кол-во дискретных выходов: 4; Кол-во выходов ШИМ: 2."),
            std::string::npos);
  EXPECT_NE(html.find("Кол-во дискретных входов: 5; Кол-во дискретных выходов: 3; Кол-во выходов ШИМ: 0."),
            std::string::npos);
  EXPECT_EQ(html.find("Кол-во дискретных входов: 0;"), std::string::npos);  // module 4 has none

  const std::vector<Row> rows = Rows(html, "Модуль №1");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].columns, 32);
  EXPECT_EQ(rows[1].columns, 32);
  EXPECT_EQ(rows[2].columns, 16);  // under X1..X8; X9..X16 reach down from the row above
  EXPECT_EQ(rows[3].columns, 32);
  EXPECT_EQ(rows[4].columns, 32);
  auto text = [](const std::string& cell) {
    const size_t a = cell.find("<NOBR>") + 6;
    return cell.substr(a, cell.find("</NOBR>") - a);
  };
  const std::vector<std::string>& cells = rows[4].cells;
  // The resistance pair merges columns 8 and 9 into one cell, so 32 columns give 31 cells. From
  // cell 9 on, the column is the index plus one: cell 23 is column 24.
  ASSERT_EQ(cells.size(), 31u);
  EXPECT_EQ(text(cells[0]), "I");
  EXPECT_EQ(text(cells[1]), "--");
  EXPECT_EQ(text(cells[8]), "R");
  EXPECT_EQ(text(cells[9]), "<B><I><S>D</S></I></B>");
  EXPECT_EQ(text(cells[10]), "<B><I><S>Error</S></I></B>");
  EXPECT_EQ(text(cells[11]), "<B><I><S>Error</S></I></B>");
  EXPECT_EQ(text(cells[17]), "i");
  EXPECT_EQ(text(cells[23]), "F");
  EXPECT_EQ(html.find("STRIKE"), std::string::npos);
  EXPECT_NE(html.find("<TH width=80 colspan=2           align=center valign=middle><FONT face=\"Courier New CYR\" "
                      "size=2>X1 </FONT></TH>"),
            std::string::npos);
  // Labels are padded to three characters: F8 and X1 end in a space, I10 fills the width.
  EXPECT_NE(html.find(">I10</FONT>"), std::string::npos);
  EXPECT_NE(html.find(">F8 </FONT>"), std::string::npos);
  EXPECT_NE(html.find("</U></FONT></STRONG></PRE>"), std::string::npos);
}

TEST(PhysChannelsReport, OnlyInputOutputModulesGiveNoTable) {
  PhysTable t;
  t.words[1] = 2;
  t.words[3] = 2;
  t.Counts(1, 1, 2, 3);
  // Counts that are all zero print no count line, though the module heading stays.
  t.Counts(3, 0, 0, 0);
  const std::string html = BuildPhysChannelsHtml(10, t.words, t.table);
  EXPECT_EQ(html.find("<TABLE"), std::string::npos);
  EXPECT_NE(html.find("Модуль №1"), std::string::npos);
  EXPECT_NE(html.find("Модуль №3"), std::string::npos);
  EXPECT_NE(html.find("Кол-во дискретных входов: 2; Кол-во дискретных выходов: 1; Кол-во выходов ШИМ: 3."),
            std::string::npos);
  EXPECT_EQ(html.find("Кол-во дискретных входов: 0"), std::string::npos);
  // A negative count lists nothing.
  EXPECT_EQ(BuildPhysChannelsHtml(-5, t.words, t.table).find("Модуль"), std::string::npos);
  const std::string full = BuildPhysChannelsReport(10, t.words, t.table);
  EXPECT_EQ(full.find("mso-page-orientation:landscape;"), std::string::npos);
  EXPECT_NE(full.find(html), std::string::npos);
}

TEST(PhysChannelsReport, DisplayColumnsMapToModuleChannels) {
  struct Case {
    int k, channel;
  } cases[] = {{0, 24}, {7, 31}, {8, 0}, {23, 15}, {31, 23}, {32, 0}, {-1, 0}};
  // An index outside 0 to 31, such as -1 or 32, also gives 0. That is the real channel of column 8
  // too, so the result alone does not tell the two apart.
  for (const Case& c : cases) EXPECT_EQ(MapChannelIndex(c.k), c.channel) << c.k;
}

}  // namespace
