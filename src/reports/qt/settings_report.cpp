/*
 * Writes the settings report of an image by way of two temporary files, then runs the report
 * window on the finished one.
 */
#include "reports/qt/settings_report.h"

#include "link/modbus_manager.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"
#include "reports/config_report.h"
#include "reports/qt/report_wnd.h"

bool ShowSettingsReport(const uint8_t* image, const std::string& deviceName, QWidget* parent,
                        const CModbusManager* link) {
  if (!image || (link && link->WorkerAlive())) return false;
  std::string error;
  auto report = platform::TempFile::Create("settings_report_", ".htm", &error);
  // Tried only once the report file exists, so error still holds the text of the first failure.
  auto body = report ? platform::TempFile::Create("settings_body_", ".tmp", &error) : nullptr;
  if (!report || !body) {
    platform::MessageBox(platform::MainWindow(), error, "Информация", platform::Icon::Information);
    return false;
  }
  // A failed write is reported there; both files go with their holders.
  if (!WriteSettingsReport(image, body->Path(), report->Path())) return false;
  CDlgReportWnd window(parent);
  window.reportPath = report->Path();
  window.suggestedName = SettingsReportFileName(deviceName);
  window.extension = "htm";
  // exec() blocks, so both files outlive the window that reads and copies the report.
  window.exec();
  return true;
}
