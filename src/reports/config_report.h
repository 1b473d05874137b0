#pragma once
// The settings report: the used analog parameters and the used regulators of a
// configuration image as two HTML tables in the spreadsheet form.
#include <cstdint>
#include <string>

#include "ui/report_utils.h"

inline constexpr int kAnalogReportColumns = 17;
inline constexpr int kRegulatorReportColumns = 37;

class CConfigReportWriter {
 public:
  CConfigReportWriter(int fontSize = 8, std::string fontFace = "Courier New CYR");
  virtual ~CConfigReportWriter();

  // The analog table, the page break and the regulator table, written to the open file
  // in code page 1251. False (reported) when a write fails; the regulator table is not
  // written after a failed analog table.
  bool Write(const uint8_t* image, CReportFile& file) const;
  bool WriteAnalogTable(const uint8_t* image, CReportFile& file) const;
  bool WriteRegulatorTable(const uint8_t* image, CReportFile& file) const;

  // The tables as UTF-8 text.
  std::string AnalogTable(const uint8_t* image) const;
  std::string RegulatorTable(const uint8_t* image) const;

  // Landscape, scale "100" and the four style lines.
  ExcelReportOptions Options() const;

 private:
  int fontSize_;
  std::string fontFace_;
};

// Builds the whole report of the image: the body into bodyPath, the finished report into
// reportPath (both created anew). False when a file cannot be opened, written or closed
// (reported with the system's text); the caller then removes both files.
bool WriteSettingsReport(const uint8_t* image, const std::string& bodyPath, const std::string& reportPath);

// The suggested file name of a device's settings report.
std::string SettingsReportFileName(const std::string& deviceName);
