/*
 * Renders the used analog parameters and regulators of a raw configuration image as two HTML
 * tables and saves them as a spreadsheet report. Both table builders return UTF-8 text, which
 * WriteText converts to code page 1251 on its way to the file. Analog rows take their module,
 * channel, sensor and range cells from ResolveAnalog, and four cells of a regulator row depend on
 * its procedure type. WriteSettingsReport writes the body first, then wraps it into the final
 * report. Headings and row cells are listed separately and must keep the same column order.
 */
#include "reports/config_report.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/measuring_channels.h"
#include "device/regulator_records.h"
#include "platform/text1251.h"
#include "reports/html_text.h"
#include "common/helpers.h"

using reports::Fixed;
using reports::HtmlEscape;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kError = "ош.";
constexpr const char* kNbsp = "&nbsp;";
constexpr const char* kNone = "---";
constexpr int kMeasuringChannelCodes = 48;
// Procedure-type cells of a regulator row.
constexpr int kProcedureCells = 4;

void Cell(std::string& out, const std::string& text) { out += " <TD>" + text + "</TD>" + kCrLf; }

void Header(std::string& out, const char* attributes, const char* text) {
  out += " <TH";
  out += attributes;
  out += ">";
  out += text;
  out += "</TH>";
  out += kCrLf;
}

std::string Int(int v) { return std::to_string(v); }
// Stored values count tenths: 25 with one decimal gives 2.5, and with three decimals 2.500.
std::string Tenths(uint16_t v, int decimals) { return Fixed(v / 10.0, decimals); }

// Views the bytes in place without copying, so image must stay alive and hold a whole ConfigImage.
const ConfigImage& Image(const uint8_t* image) { return *reinterpret_cast<const ConfigImage*>(image); }

// --- the analog table ------------------------------------------------------------------

struct AnalogCells {
  // What a row shows when nothing resolves: an error mark in the first three cells and blank range
  // limits.
  std::string module = kError, channel = kError, sensor = kError, min = kNbsp, max = kNbsp;
};

// 255 means absent. Without a module both cells keep the error mark; without a channel only the
// module number is filled in. The module counts from 1 here, so module 3 is printed as 3 but
// passed to FormatChannelName as 2.
void SetModuleAndChannel(const uint8_t* image, uint32_t measure, int module, int channel, AnalogCells& cells) {
  if (module == 255) return;
  cells.module = Int(module);
  if (channel == 255) return;
  const int kind = static_cast<int>(GetAnField(measure, anmeasure::ModuleKind));
  std::string text = FormatChannelName(image, module - 1, channel, nullptr, -1, kind);
  std::string compact;
  for (char c : text)
    if (c != ' ') compact += c;
  if (!compact.empty()) cells.channel = HtmlEscape(compact);
}

// Fills the sensor and range cells for measuring channel codes 0 to 47; other codes change
// nothing. For a resistance sensor, when allowed, it stops after the sensor name, so min and max
// stay blank. A current range missing from the name table keeps the error mark but still gets its
// scale limits.
void SetCurrentRange(const uint8_t* image, int code, bool resistanceAllowed, AnalogCells& cells) {
  if (code < 0 || code >= kMeasuringChannelCodes) return;
  const ConfigImage& img = Image(image);
  const uint8_t byte = img.config.channelSensor[code];
  const uint8_t index = SensorType(byte);
  if (resistanceAllowed && SensorIsResistance(byte)) {
    if (index < RtdSensorTypes.size()) cells.sensor = HtmlEscape(RtdSensorTypes[index]);
    return;
  }
  if (index < CurrentRanges.size()) cells.sensor = HtmlEscape(CurrentRanges[index]);
  cells.min = Fixed(img.config.currentScale[code].low, 3);
  cells.max = Fixed(img.config.currentScale[code].high, 3);
}

// Chooses the source of the cells by parameter kind and method. Temperature by method 2 may be a
// resistance sensor; pressure by methods 2 to 4 and flow by 1, 4 or 5 use a current range; flow by
// 2 or 3 uses a frequency channel. Other combinations return the defaults.
AnalogCells ResolveAnalog(const uint8_t* image, int n) {
  AnalogCells cells;
  const AnalogParamRecord& rec = AnalogParamAt(image, n);
  const uint32_t kind = GetAnField(rec.flags, anflags::Kind);
  const uint32_t method = GetAnField(rec.measure, anmeasure::Method);
  const int code1 = static_cast<int>(GetAnField(rec.measure, anmeasure::Link1));
  int module = 255, channel = 255;
  auto fromLink = [&](int link) {
    GetParamChannel(rec.measure, module, channel, link);
    SetModuleAndChannel(image, rec.measure, module, channel, cells);
  };
  if (kind == kParamTemperature && method == 2) {
    fromLink(0);
    SetCurrentRange(image, code1, true, cells);
  } else if ((kind == kParamPressure || kind == kParamDiffPressure) && method >= 2 && method <= 4) {
    fromLink(0);
    SetCurrentRange(image, code1, false, cells);
  } else if (kind == kParamFlow && (method == 1 || method == 4 || method == 5)) {
    fromLink(method == 5 ? 1 : 0);
    SetCurrentRange(image, code1, false, cells);
  } else if (kind == kParamFlow && (method == 2 || method == 3)) {
    GetParamFreqChannel(rec.measure, module, channel);
    SetModuleAndChannel(image, rec.measure, module, channel, cells);
    cells.sensor = HtmlEscape(MeasureMethodText(kind, method));
    cells.min = Fixed(rec.value32, 3);
    cells.max = Fixed(rec.gHigh, 3);
  }
  return cells;
}

// --- the regulator table ---------------------------------------------------------------

std::string ChannelCell(uint32_t channel) { return channel >= kChannelNone ? "-" : Int(static_cast<int>(channel) + 1); }

// The index is checked against the slot count first, so IsAnalogParamUsed and the name lookup get
// only valid slots; an unused or out-of-range one prints as ---.
std::string ParamCell(const uint8_t* image, uint32_t index) {
  if (index < static_cast<uint32_t>(kAnalogParamSlots) && IsAnalogParamUsed(image, static_cast<int>(index)))
    return HtmlEscape(GetAnalogParamName(image, static_cast<int>(index), false));
  return kNone;
}

std::string PositionCell(uint32_t v) {
  switch (v) {
    case 0: return "О";
    case 1: return "З";
    case 2: return "Н";
    default: return "e";
  }
}

// Reads two floats at byte offsets in the record, winter first: 1.5 and 2 give 1.500/2.000.
std::string Pair(const uint8_t* record, size_t winter, size_t summer) {
  return Fixed(LoadF32(record, winter), 3) + "/" + Fixed(LoadF32(record, summer), 3);
}

// Always kProcedureCells cells, so that every row keeps its column count.
std::vector<std::string> ProcedureCells(uint32_t type, const uint8_t* s) {
  // The same four columns mean different things by type: 7 and 12 give four times, 8 and 13 an air
  // time and three winter/summer pairs, the third group three times and a dash cell. Type 0 shows
  // error marks, and types not listed show dashes.
  switch (type) {
    case 0: return {kError, kError, kError, kError};
    case 7:
    case 12:
      return {Tenths(LoadU16(s, RegSettingsTime(0)), 1), Tenths(LoadU16(s, RegSettingsTime(1)), 1),
              Tenths(LoadU16(s, RegSettingsTime(2)), 1), Tenths(LoadU16(s, RegSettingsTime(3)), 1)};
    case 8:
    case 13:
      return {Tenths(LoadU16(s, RegSettingsAirTime(0)), 1), Pair(s, RegSettingsGain(0), RegSettingsGain(1)),
              Pair(s, RegSettingsDifferential(0), RegSettingsDifferential(1)),
              Pair(s, RegSettingsThreshold(0), RegSettingsThreshold(1))};
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10: case 14:
      return {Tenths(LoadU16(s, 4), 1), Tenths(LoadU16(s, 6), 1), Tenths(LoadU16(s, 8), 1), kNone};
    default: return {kNone, kNone, kNone, kNone};
  }
}

bool Fail(int code) {
  ShowSystemError(code, false);
  return false;
}

bool WriteText(CReportFile& file, const std::string& utf8) {
  // If errno is zero after a failed write, EIO is used so that the message still has an error
  // code.
  if (!file.Write(text1251::FromUtf8(utf8))) return Fail(errno ? errno : EIO);
  return true;
}

}  // namespace

CConfigReportWriter::CConfigReportWriter(int fontSize, std::string fontFace)
    : fontSize_(fontSize), fontFace_(std::move(fontFace)) {}

CConfigReportWriter::~CConfigReportWriter() = default;

ExcelReportOptions CConfigReportWriter::Options() const {
  ExcelReportOptions o;
  o.landscape = 1;
  o.scale = "100";
  const std::string size = std::to_string(fontSize_);
  // The th.vert rule turns the second heading row of RegulatorTable on its side, as those cells
  // carry the class vert.
  o.styleLines = {
      "table    {border: solid 1px black; border-collapse: collapse;}",
      "table th {border: solid 1px black; font-size: " + size + "pt; font-family: '" + fontFace_ +
          "'; text-align: center; white-space: nowrap;}",
      "table td {border: solid 1px black; font-size: " + size + "pt; font-family: '" + fontFace_ +
          "'; text-align: left; white-space: nowrap;}",
      "table th.vert {line-height: " + size + "pt;writing-mode : tb-rl;vertical-align: middle;}",
  };
  return o;
}

// Seven headings span both heading rows and the groups add 2 + 4 + 2 + 2 columns, which makes the
// 17 cells each data row must write.
std::string CConfigReportWriter::AnalogTable(const uint8_t* image) const {
  std::string out = "\r\n<PRE>Настройки аналоговых датчиков</PRE>\r\n";
  out += "<TABLE>\r\n<TR>\r\n";
  for (const char* h : {"№", "Назв.<BR>пар-ра", "№мод.", "№кан.", "Разъем", "Тип датч.", "Ед.<BR>изм."})
    Header(out, " rowspan=2", h);
  Header(out, " colspan=2", "Диап.");
  Header(out, " colspan=4", "Уставки");
  Header(out, " colspan=2", "tподтв.<BR>ав.сит-и");
  Header(out, " colspan=2", "Фильтр-я");
  out += "</TR>\r\n<TR>\r\n";
  for (const char* h : {"min", "max", "ав.в.", "пр.в.", "пр.н.", "ав.н.", "tв", "tн", "tфильтр", "дельта"})
    Header(out, "", h);
  out += "</TR>\r\n";
  for (int n = 0; n < kAnalogParamSlots; ++n) {
    // Skipped slots keep their number: with only slots 0 and 2 used, the rows are numbered 1 and
    // 3.
    if (!IsAnalogParamUsed(image, n)) continue;
    const AnalogParamRecord& rec = AnalogParamAt(image, n);
    const AnalogParamAlarmLimits& lim = AnalogParamLimitsAt(image, n);
    const AnalogCells cells = ResolveAnalog(image, n);
    out += "<TR>\r\n";
    Cell(out, Int(n + 1));
    Cell(out, HtmlEscape(GetAnalogParamName(image, n, false)));
    Cell(out, cells.module);
    Cell(out, cells.channel);
    Cell(out, kNbsp);
    Cell(out, cells.sensor);
    Cell(out, HtmlEscape(text1251::ReadField(rec.units, sizeof rec.units)));
    Cell(out, cells.min);
    Cell(out, cells.max);
    Cell(out, Fixed(lim.alarmHigh, 3));
    Cell(out, Fixed(lim.warningHigh, 3));
    Cell(out, Fixed(lim.warningLow, 3));
    Cell(out, Fixed(lim.alarmLow, 3));
    Cell(out, Tenths(lim.highConfirmTime, 1));
    Cell(out, Tenths(lim.lowConfirmTime, 1));
    Cell(out, Tenths(rec.filterTime, 3));
    Cell(out, Fixed(rec.delta, 3));
    out += "</TR>\r\n";
  }
  out += "</TABLE>\r\n";
  return out;
}

// Four headings span both rows and the groups add 7 + 5 + 4 + 4 + 3 + 6 + 4 = 33 columns, so each
// row must hold 37 cells. A new column needs its group width, its vertical heading and its row
// cell changed together.
std::string CConfigReportWriter::RegulatorTable(const uint8_t* image) const {
  std::string out = "\r\n<PRE>Настройки регуляторов</PRE>\r\n";
  out += "<TABLE>\r\n<TR>\r\n";
  for (const char* h : {"№", "Назв.<BR>рег-ра", "№<BR>мод.", "№<BR>гор."}) Header(out, " rowspan=2", h);
  const std::pair<const char*, const char*> groups[] = {
      {" colspan=7", "Входы"},  {" colspan=5", "Выходы"}, {" colspan=4", "Пар-ры"},    {" colspan=4", "Времена"},
      {" colspan=3", "Полож."}, {" colspan=6", "Настройки"}, {" colspan=4", "Доп.настр."}};
  for (const auto& [attributes, text] : groups) Header(out, attributes, text);
  out += "</TR>\r\n<TR>\r\n";
  for (const char* h : {"откр", "закр", "40%", "ав", "раб", "руч", "стоп", "откр", "закр", "пуск", "сб.ав", "4кл",
                        "рег", "доп", "рег.2", "как уст", "п.х", "40%", "дожима", "пуска", "первичн", "при АО",
                        "дополн", "Уст", "Зона неч", "tвозд/t1/<BR>tбг/tмг-пг", "Кус/t2/tмг/<BR>tпг-бг",
                        "диф/t3/<BR>-/tбг-пг", "порог/t4/<BR>-/tпг-мг", "Гр.min", "Гр.max", "tраст", "tп"})
    Header(out, " class=\"vert\" valign=top", h);
  out += "</TR>\r\n";
  for (int r = 0; r < kRegulatorSlots; ++r) {
    if (!IsRegulatorUsed(image, r)) continue;
    const RegulatorConfigRecord& c = *RegulatorConfigAt(image, r);
    const RegulatorSettingsRecord* settings = RegulatorSettingsAt(image, r);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(settings);
    out += "<TR>\r\n";
    Cell(out, Int(r + 1));
    Cell(out, HtmlEscape(GetRegulatorName(image, r, false)));
    Cell(out, Int(static_cast<int>(GetField(c, regul::Module)) + 1));
    const uint32_t number = GetField(c, regul::Number);
    // The value 4 prints as a dash; other values count from 0, so 2 prints as 3.
    Cell(out, number == 4 ? "-" : Int(static_cast<int>(number) + 1));
    for (BitField f : {regul::OpenInput, regul::CloseInput, regul::Input40, regul::AlarmInput, regul::RunningInput,
                       regul::ManualInput, regul::StopInput, regul::OpenOutput, regul::CloseOutput,
                       regul::StartOutput, regul::AlarmResetOutput, regul::FourthOutput})
      Cell(out, ChannelCell(GetField(c, f)));
    for (BitField f : {regul::RegParam, regul::AddParam, regul::RegParam2, regul::PositionParam})
      Cell(out, ParamCell(image, GetField(c, f)));
    // The offsets follow the headings, not the record layout: the time at byte 74 is the second
    // column, the one at 72 the fourth.
    for (size_t offset : {size_t{0}, size_t{74}, size_t{2}, size_t{72}}) Cell(out, Tenths(LoadU16(s, offset), 1));
    Cell(out, PositionCell(GetField(c, regul::InitialPosition)));
    Cell(out, PositionCell(GetField(c, regul::PositionAtAo)));
    Cell(out, GetField(c, regul::Additional) ? "да" : "нет");
    Cell(out, Pair(s, 20, 28));
    Cell(out, Pair(s, 24, 32));
    for (const std::string& text : ProcedureCells(GetField(c, regul::ProcedureType), s)) Cell(out, text);
    Cell(out, Fixed(LoadF32(s, 60), 3));
    Cell(out, Fixed(LoadF32(s, 64), 3));
    // The last two columns get no value here; the dashes keep the row at 37 cells.
    Cell(out, kNone);
    Cell(out, kNone);
    out += "</TR>\r\n";
  }
  out += "</TABLE>\r\n";
  return out;
}

bool CConfigReportWriter::WriteAnalogTable(const uint8_t* image, CReportFile& file) const {
  return WriteText(file, AnalogTable(image));
}

bool CConfigReportWriter::WriteRegulatorTable(const uint8_t* image, CReportFile& file) const {
  return WriteText(file, RegulatorTable(image));
}

bool CConfigReportWriter::Write(const uint8_t* image, CReportFile& file) const {
  if (!WriteAnalogTable(image, file)) return false;
  if (!WriteText(file, "<P STYLE=\"PAGE-BREAK-AFTER: always\"><BR><BR></P>\r\n")) return false;
  return WriteRegulatorTable(image, file);
}

// The body must be written before WriteExcelReport wraps it into the report. Both files are closed
// with a check, so an error that shows only on closing also gives false.
bool WriteSettingsReport(const uint8_t* image, const std::string& bodyPath, const std::string& reportPath) {
  const CConfigReportWriter writer;
  CReportFile report, body;
  if (!OpenFileForWrite(report, reportPath)) return false;
  if (!OpenFileForWrite(body, bodyPath)) return false;
  if (!writer.Write(image, body)) return false;
  if (!WriteExcelReport(body, report, writer.Options())) return false;
  if (!body.CloseChecked()) return Fail(errno ? errno : EIO);
  if (!report.CloseChecked()) return Fail(errno ? errno : EIO);
  return true;
}

std::string SettingsReportFileName(const std::string& deviceName) { return "Настройки_" + deviceName; }
